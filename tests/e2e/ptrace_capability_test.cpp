// An applet given CAP_SYS_PTRACE (as by setcap) and run as an ordinary user: it keeps the
// capability lowered but while reading, reads only what its user could read without it, and
// drops every other capability. Needs root to set up the users; runs in a PID namespace of
// its own.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/frame_shown.hpp"
#include "tests/e2e/support/lcd_frames.hpp"
#include "tests/e2e/support/open_folder.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUser = "65534";                         // nobody
constexpr const char* kPtraceCapability = "0000000000080000";  // bit 19
constexpr gid_t kOtherGroup = 4321;

std::string StatusLine(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  }
  return {};
}

class PtraceCapabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the applet and clients as another user";
    dir_ = MakeOpenFolder("capability");
    ASSERT_FALSE(dir_.empty());
    framePath_ = dir_ + "/lcd.pgm";
    applet_ = dir_ + "/qvo-lcd";
    std::filesystem::copy_file(QVO_APPLET_PATH, applet_);
    std::filesystem::permissions(applet_, std::filesystem::perms::all);
    std::filesystem::create_directory(dir_ + "/client");
    client_ = dir_ + "/client/qvo_client.exe";
    std::filesystem::copy_file(QVO_FAKE_CLIENT_PATH, client_);
    std::filesystem::permissions(client_, std::filesystem::perms::all);
  }
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The applet as user nobody, with the capability in its ambient set when given: it then
  // holds it after exec as a setcap'ed program would.
  std::unique_ptr<ChildProcess> StartAppletAsNobody(bool withCapability) {
    const std::string caps =
        withCapability ? "--inh-caps=+sys_ptrace --ambient-caps=+sys_ptrace" : "--inh-caps=-all";
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        "exec setpriv --reuid=" + std::string(kUser) + " --regid=" + kUser + " --clear-groups " +
            caps + " \"$0\" --lcd file:\"$1\" 2>&1",
        applet_, framePath_});
  }

  // The probe that reads pid as the applet does, as user nobody with the capability.
  std::unique_ptr<ChildProcess> StartProbeAsNobody(pid_t pid) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/setpriv", "--reuid=" + std::string(kUser), "--regid=" + std::string(kUser),
        "--clear-groups", "--inh-caps=+sys_ptrace", "--ambient-caps=+sys_ptrace",
        QVO_MEMORY_PROBE_PATH, std::to_string(pid)});
  }

  // A client of the user, started through a link named like the client (kPlain: a copy of
  // the fake client; kSetGroupId: a copy that runs with another group's ids; kNotDumpable;
  // kCapable: one holding a capability, given it in its ambient set).
  enum class Kind { kPlain, kSetGroupId, kNotDumpable, kCapable };
  std::unique_ptr<ChildProcess> StartClient(const std::string& user, const std::string& name,
                                            Kind kind = Kind::kNotDumpable) {
    const std::string program = kind == Kind::kSetGroupId ? SetGroupIdCopy() : client_;
    const std::string link = dir_ + "/link-" + name + "/qvo_client.exe";
    std::filesystem::create_directory(dir_ + "/link-" + name);
    std::filesystem::create_symlink(program, link);
    std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user,
                                     "--clear-groups"};
    if (kind == Kind::kCapable) {
      command.insert(command.end(),
                     {"--inh-caps=+net_bind_service", "--ambient-caps=+net_bind_service"});
    }
    command.insert(command.end(), {link, "--name", name});
    if (kind == Kind::kNotDumpable) command.push_back("--not-dumpable");
    auto client = std::make_unique<ChildProcess>(command);
    EXPECT_EQ(client->ReadLine(5s), "ready");
    return client;
  }

  // /tmp of the test's namespace is mounted nosuid: the copy goes on a mount of its own.
  std::string SetGroupIdCopy() {
    const std::string mount = dir_ + "/suid";
    std::filesystem::create_directory(mount);
    EXPECT_EQ(::mount("qvo_suid", mount.c_str(), "tmpfs", 0, "mode=0755"), 0)
        << std::strerror(errno);
    mounted_ = mount;
    const std::string copy = mount + "/fake-client";
    std::filesystem::copy_file(QVO_FAKE_CLIENT_PATH, copy);
    EXPECT_EQ(chown(copy.c_str(), 0, kOtherGroup), 0);
    EXPECT_EQ(chmod(copy.c_str(), 02755), 0);
    return copy;
  }

  // Its messages until it ends on SIGTERM.
  std::vector<std::string> StopAndCollect(ChildProcess& applet) {
    applet.Signal(SIGTERM);
    std::vector<std::string> lines;
    while (auto line = applet.ReadLine(2s)) lines.push_back(*line);
    EXPECT_EQ(applet.Wait(3s), 0);
    return lines;
  }

  ::testing::AssertionResult Shows(const std::string& name) {
    return ShowsWithin(framePath_, ExpectedStatsFrame(FakeDefaults(name), 1), 3s);
  }

  std::string dir_;
  std::string mounted_;
  std::string framePath_;
  std::string applet_;
  std::string client_;
};

TEST_F(PtraceCapabilityTest, HeldButLoweredBetweenReadsAndNothingElseKept) {
  auto client = StartClient(kUser, "Plain", Kind::kPlain);
  auto applet = StartAppletAsNobody(true);
  ASSERT_TRUE(Shows("Plain")) << "a client of the applet's user is read";
  EXPECT_EQ(StatusLine(applet->Pid(), "CapPrm"), kPtraceCapability);
  EXPECT_EQ(StatusLine(applet->Pid(), "CapEff"), "0000000000000000");
  EXPECT_EQ(StatusLine(applet->Pid(), "CapInh"), "0000000000000000");
  EXPECT_EQ(StatusLine(applet->Pid(), "CapAmb"), "0000000000000000");
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(3s), 0);
  EXPECT_EQ(applet->ReadLine(0ms), std::nullopt) << "no complaint";
}

// The capability would let the applet read any of these; the kernel would refuse each to its
// user without it (other group ids; not dumpable; holding a capability its user does not),
// and so does the applet, saying so once.
TEST_F(PtraceCapabilityTest, WithItOnlyWhatTheUserCouldReadWithoutItIsRead) {
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {
      {"Setgid", Kind::kSetGroupId}, {"Sealed", Kind::kNotDumpable}, {"Capable", Kind::kCapable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = StartClient(kUser, c.name, c.kind);
    auto applet = StartAppletAsNobody(true);
    EXPECT_FALSE(Shows(c.name));
    const std::vector<std::string> told = StopAndCollect(*applet);
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_NE(told[0].find("may not read the memory of process " + std::to_string(client->Pid())),
              std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find("set-group-id"), std::string::npos) << told[0];
    std::filesystem::remove(framePath_);
  }
}

// The rule holds at every read, not only when a client is opened: a client that runs another
// program after it was opened gives nothing of that program (a set-group-id one, which its
// user could not read, nor a plain one until it is opened again).
TEST_F(PtraceCapabilityTest, AClientThatRunsAnotherProgramOnceOpenedGivesNothingOfIt) {
  const struct {
    const char* name;
    bool setGroupId;
  } cases[] = {{"Setgid", true}, {"Fresh", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = StartClient(kUser, std::string("Before") + c.name, Kind::kPlain);
    auto probe = StartProbeAsNobody(client->Pid());
    ASSERT_EQ(probe->ReadLine(5s), "capability 1");
    probe->WriteLine("open");
    EXPECT_EQ(probe->ReadLine(3s), "opened 0");
    probe->WriteLine("read");
    EXPECT_EQ(probe->ReadLine(3s), std::string("read 0 Before") + c.name);
    const std::string program = c.setGroupId ? SetGroupIdCopy() : client_;
    ASSERT_TRUE(client->WriteLine("exec " + program + " --name " + c.name));
    ASSERT_EQ(client->ReadLine(5s), "ready") << "the client runs the other program";
    probe->WriteLine("read");
    EXPECT_EQ(probe->ReadLine(3s), "read 2 ") << "refused, and nothing of it given";
    probe->WriteLine("read");
    EXPECT_EQ(probe->ReadLine(3s), "read 2 ") << "no further read until opened again";
    probe->WriteLine("open");
    EXPECT_EQ(probe->ReadLine(3s), c.setGroupId ? "opened 2" : "opened 0");
    if (!c.setGroupId) {
      probe->WriteLine("read");
      EXPECT_EQ(probe->ReadLine(3s), std::string("read 0 ") + c.name);
    }
  }
}

TEST_F(PtraceCapabilityTest, WithoutItTheSameClientMayNotBeRead) {
  auto client = StartClient(kUser, "Sealed");
  auto applet = StartAppletAsNobody(false);
  const auto message = applet->ReadLine(5s);
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(message->find("may not read"), std::string::npos) << *message;
  EXPECT_FALSE(Shows("Sealed"));
}

// The capability would let it read root's client; the applet reads only its own user's.
TEST_F(PtraceCapabilityTest, AClientOfAnotherUserIsNotReadEvenWithIt) {
  auto client = StartClient("0", "Rootclient");
  auto applet = StartAppletAsNobody(true);
  const auto message = applet->ReadLine(5s);
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(message->find("may not read"), std::string::npos) << *message;
  EXPECT_FALSE(Shows("Rootclient"));
}

// The applet given the capability by file (as setcap does) runs in the C library's secure
// mode, which drops LD_PRELOAD, LD_LIBRARY_PATH, TMPDIR, GCONV_PATH and more before main. The
// game gets them all the same, and the applet itself does not take them.
class FileCapabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to mount, give file capabilities and change user";
    char pattern[] = "/tmp/qvo-filecap-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // /tmp may be mounted nosuid, where the kernel ignores file capabilities.
    ASSERT_EQ(mount("qvo-filecap", dir_.c_str(), "tmpfs", MS_NODEV, "mode=0777"), 0)
        << std::strerror(errno);
    mounted_ = true;
    applet_ = dir_ + "/qvo-lcd";
    std::filesystem::copy_file(QVO_APPLET_PATH, applet_);
    std::filesystem::permissions(applet_, std::filesystem::perms::all);
    probe_ = dir_ + "/probe.so";
    std::filesystem::copy_file(QVO_PRELOAD_PROBE_PATH, probe_);
    std::filesystem::permissions(probe_, std::filesystem::perms::all);
    ASSERT_TRUE(GivePtraceCapability(applet_)) << std::strerror(errno);
  }
  void TearDown() override {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // What `setcap cap_sys_ptrace=ep FILE` writes.
  static bool GivePtraceCapability(const std::string& file) {
    vfs_cap_data data{};
    data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    data.data[0].permitted = 1u << CAP_SYS_PTRACE;
    return setxattr(file.c_str(), "security.capability", &data, XATTR_CAPS_SZ_2, 0) == 0;
  }

  std::string dir_;
  bool mounted_ = false;
  std::string applet_;
  std::string probe_;
};

TEST_F(FileCapabilityTest, TheGameGetsTheEnvironmentSecureModeTookFromTheApplet) {
  const std::vector<std::string> given{"PATH=/usr/bin:/bin",
                                       "LD_PRELOAD=" + probe_,
                                       "LD_LIBRARY_PATH=/opt/game/lib:/opt/runtime",
                                       "TMPDIR=" + dir_ + "/game-tmp",
                                       "GCONV_PATH=/opt/game/gconv",
                                       "MALLOC_ARENA_MAX=2",
                                       "QVO_PLAIN=two words = three"};
  std::vector<std::string> line{"/bin/sh",
                                "-c",
                                "exec \"$0\" \"$@\" 2>&1",
                                "/usr/bin/setpriv",
                                "--reuid=" + std::string(kUser),
                                "--regid=" + std::string(kUser),
                                "--clear-groups",
                                "--inh-caps=-all",
                                "/usr/bin/env",
                                "-i"};
  line.insert(line.end(), given.begin(), given.end());
  line.insert(line.end(), {applet_, "--lcd", "file:" + dir_ + "/lcd.pgm", "--", "/usr/bin/env"});
  ChildProcess applet(line);
  std::multiset<std::string> printed;
  bool preloadedIntoApplet = false;
  bool preloadedIntoGame = false;
  while (const auto text = applet.ReadLine(5s)) {
    if (*text == "preloaded into qvo-lcd") preloadedIntoApplet = true;
    if (*text == "preloaded into env") preloadedIntoGame = true;
    if (text->rfind("preloaded into ", 0) != 0) printed.insert(*text);
  }
  EXPECT_EQ(applet.Wait(5s), 0);
  EXPECT_EQ(printed, std::multiset<std::string>(given.begin(), given.end()))
      << "the game's environment";
  EXPECT_TRUE(preloadedIntoGame) << "LD_PRELOAD reached the game";
  EXPECT_FALSE(preloadedIntoApplet) << "the applet took LD_PRELOAD";
}

}  // namespace
}  // namespace qvo::e2e
