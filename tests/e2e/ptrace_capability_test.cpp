// An applet given CAP_SYS_PTRACE (as by setcap) and run as an ordinary user: it keeps the
// capability lowered but while reading, reads its own user's clients only, and drops every
// other capability. Needs root to set up the users; runs in a PID namespace of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUser = "65534";  // nobody
constexpr const char* kPtraceCapability = "0000000000080000";  // bit 19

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
    char pattern[] = "/tmp/qvo-capability-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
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
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The applet as user nobody, with the capability in its ambient set when given: it then
  // holds it after exec as a setcap'ed program would.
  std::unique_ptr<ChildProcess> StartAppletAsNobody(bool withCapability) {
    const std::string caps = withCapability ? "--inh-caps=+sys_ptrace --ambient-caps=+sys_ptrace"
                                            : "--inh-caps=-all";
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        "exec setpriv --reuid=" + std::string(kUser) + " --regid=" + kUser + " --clear-groups " + caps +
            " \"$0\" --lcd file:\"$1\" 2>&1",
        applet_, framePath_});
  }

  // A non-dumpable client: only a reader with CAP_SYS_PTRACE may read it, even of its user.
  std::unique_ptr<ChildProcess> StartClient(const std::string& user, const std::string& name) {
    auto client = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", client_,
        "--name", name, "--not-dumpable"});
    EXPECT_EQ(client->ReadLine(5s), "ready");
    return client;
  }

  bool Shows(const std::string& name) {
    CharacterStats stats{name, 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
    const LcdFrame expected = ExpectedStatsFrame(stats, 1);
    return WaitForFrame(framePath_, [&](const LcdFrame& f) { return SameButClock(f, expected); }, 3s).matched;
  }

  std::string dir_;
  std::string framePath_;
  std::string applet_;
  std::string client_;
};

TEST_F(PtraceCapabilityTest, HeldButLoweredBetweenReadsAndNothingElseKept) {
  auto client = StartClient(kUser, "Sealed");
  auto applet = StartAppletAsNobody(true);
  ASSERT_TRUE(Shows("Sealed")) << "a non-dumpable client of the applet's user is read through the capability";
  EXPECT_EQ(StatusLine(applet->Pid(), "CapPrm"), kPtraceCapability);
  EXPECT_EQ(StatusLine(applet->Pid(), "CapEff"), "0000000000000000");
  EXPECT_EQ(StatusLine(applet->Pid(), "CapInh"), "0000000000000000");
  EXPECT_EQ(StatusLine(applet->Pid(), "CapAmb"), "0000000000000000");
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(3s), 0);
  EXPECT_EQ(applet->ReadLine(0ms), std::nullopt) << "no complaint";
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

}  // namespace
}  // namespace qvo::e2e
