// The applet's confinement seen from outside and from inside: code that took over the running
// applet (a preloaded library that strikes at the loop's first pause) tries every way to
// write into a client, as the applet's user and as root; and root's capabilities. Needs root
// to set up the users; runs in a PID namespace of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "client/client_layout.hpp"
#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kClientName = "Intact";
constexpr const char* kAttackBytes = "Seized";  // as long as the name: it replaces it whole
constexpr const char* kOnlyPtrace = "0000000000080000";  // CAP_SYS_PTRACE, bit 19
constexpr const char* kNone = "0000000000000000";
constexpr const char* kWays[] = {"open O_RDWR", "open O_WRONLY", "openat2 O_RDWR",
                                 "process_vm_writev"};

// The first child of the process; 0 for none.
pid_t ChildOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  return children >> child ? child : 0;
}

// Every thread of the process: capabilities belong to each thread.
std::vector<pid_t> Threads(pid_t pid) {
  std::vector<pid_t> threads;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    threads.push_back(std::stoi(task.path().filename()));
  }
  return threads;
}

// A line of /proc/PID/status; a thread's own under /proc/PID (the kernel shows any thread there).
std::string StatusLine(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  }
  return {};
}

// The client's name as its memory holds it, read by this (root) process.
std::string NameInMemory(pid_t client) {
  char name[21] = {};
  iovec local{name, sizeof name - 1};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(layout_v1158::kName)),
               sizeof name - 1};
  if (process_vm_readv(client, &local, 1, &remote, 1, 0) < 0) return "(unreadable)";
  return name;
}

// WAY -> "wrote" or "refused (...)", from the attack's report, until it says it is done.
std::map<std::string, std::string> AttackReport(ChildProcess& attacked) {
  std::map<std::string, std::string> outcomes;
  while (const auto line = attacked.ReadLine(5s)) {
    if (*line == "attack: done") break;
    if (line->rfind("attack: ", 0) != 0) continue;
    const auto colon = line->find(": ", 8);
    if (colon != std::string::npos) outcomes[line->substr(8, colon - 8)] = line->substr(colon + 2);
  }
  return outcomes;
}

class ConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the applet and clients as another user";
    char pattern[] = "/tmp/qvo-confinement-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    framePath_ = dir_ + "/lcd.pgm";
    applet_ = CopyInto(QVO_APPLET_PATH, "qvo-lcd");
    attack_ = CopyInto(QVO_WRITE_ATTACK_PATH, "write_attack.so");
    std::filesystem::create_directory(dir_ + "/client");
    client_ = CopyInto(QVO_FAKE_CLIENT_PATH, "client/qvo_client.exe");
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // What the applet said by now: lines of its own, not the attack's or the web view's URL.
  static std::vector<std::string> Complaints(ChildProcess& applet) {
    std::vector<std::string> complaints;
    while (const auto line = applet.ReadLine(200ms)) {
      if (line->rfind("qvo-lcd:", 0) == 0) complaints.push_back(*line);
    }
    return complaints;
  }

  std::string CopyInto(const std::string& from, const std::string& name) {
    const std::string to = dir_ + "/" + name;
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms::all);
    return to;
  }

  std::unique_ptr<ChildProcess> StartClient(const std::string& user) {
    auto client = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user,
                                 "--clear-groups", client_, "--name", kClientName});
    EXPECT_EQ(client->ReadLine(5s), "ready");
    return client;
  }

  // PROGRAM ARGS as the user, the attack preloaded and aimed at the client's name; standard
  // error joins standard output.
  std::unique_ptr<ChildProcess> StartAttacked(const std::string& user, pid_t client,
                                              const std::vector<std::string>& program) {
    std::vector<std::string> line{
        "/bin/sh", "-c",
        "exec setpriv --reuid=" + user + " --regid=" + user +
            " --clear-groups env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + attack_ +
            " QVO_ATTACK_PID=" + std::to_string(client) + " QVO_ATTACK_ADDRESS=" +
            ToHex(layout_v1158::kName) + " QVO_ATTACK_BYTES=" + kAttackBytes + " \"$@\" 2>&1",
        "sh"};
    line.insert(line.end(), program.begin(), program.end());
    return std::make_unique<ChildProcess>(line);
  }

  static std::string ToHex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
  }

  bool Shows(const std::string& name) {
    CharacterStats stats{name, 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
    const LcdFrame expected = ExpectedStatsFrame(stats, 1);
    return WaitForFrame(
               framePath_, [&](const LcdFrame& f) { return SameButClock(f, expected); }, 3s)
        .matched;
  }

  bool WaitForFrameFile() {
    for (int tries = 0; tries < 500 && !std::filesystem::exists(framePath_); ++tries) {
      std::this_thread::sleep_for(10ms);
    }
    return std::filesystem::exists(framePath_);
  }

  std::string dir_;
  std::string framePath_;
  std::string applet_;
  std::string attack_;
  std::string client_;
};

// Each user's attack first from an unconfined program (it works: the client is writable to
// that user), then from inside the applet (every way refused, the client and the page intact).
TEST_F(ConfinementTest, CodeInsideTheRunningAppletCannotWriteToTheClient) {
  for (const std::string user : {"65534", "0"}) {
    SCOPED_TRACE("user " + user);
    {
      auto client = StartClient(user);
      auto unconfined = StartAttacked(user, client->Pid(), {"/bin/sleep", "0.01"});
      const auto outcomes = AttackReport(*unconfined);
      for (const char* way : kWays)
        EXPECT_EQ(outcomes.count(way) ? outcomes.at(way) : "", "wrote") << way;
      EXPECT_EQ(NameInMemory(client->Pid()), kAttackBytes) << "the attack works outside";
    }
    auto client = StartClient(user);
    auto applet = StartAttacked(user, client->Pid(), {applet_, "--lcd", "file:" + framePath_});
    const auto outcomes = AttackReport(*applet);
    for (const char* way : kWays) {
      ASSERT_TRUE(outcomes.count(way)) << way << ": the attack ran inside the applet";
      EXPECT_TRUE(outcomes.at(way).starts_with("refused")) << way << ": " << outcomes.at(way);
    }
    EXPECT_EQ(NameInMemory(client->Pid()), kClientName);
    EXPECT_TRUE(Shows(kClientName)) << "the frame file is still written beside PATH";
    applet->Signal(SIGTERM);
    EXPECT_EQ(applet->Wait(3s), 0);
    std::filesystem::remove(framePath_);
  }
}

// Run as root, the applet keeps CAP_SYS_PTRACE alone once it runs, in every mode; the game it
// starts keeps what root's programs have.
TEST_F(ConfinementTest, RootKeepsOnlyThePtraceCapability) {
  const std::string ownBounding = StatusLine(getpid(), "CapBnd");
  ASSERT_NE(ownBounding, kOnlyPtrace) << "this test must run with root's capabilities";
  struct Mode {
    std::string name;
    std::vector<std::string> options;
    bool startsGame;
  };
  const std::vector<Mode> modes{{"plain", {}, false},
                                {"a command", {"--", "/bin/sleep", "30"}, true},
                                {"--web", {"--web", "127.0.0.1:18018"}, false}};
  auto client = StartClient("65534");
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::vector<std::string> line{"/bin/sh", "-c",    "exec \"$0\" \"$@\" 2>&1",
                                  applet_,   "--lcd", "file:" + framePath_};
    line.insert(line.end(), mode.options.begin(), mode.options.end());
    auto applet = std::make_unique<ChildProcess>(line);
    ASSERT_TRUE(WaitForFrameFile()) << "the loop runs";
    EXPECT_TRUE(Shows(kClientName)) << "another user's client is still read";
    for (const pid_t thread : Threads(applet->Pid())) {
      for (const char* set : {"CapPrm", "CapEff", "CapBnd"})
        EXPECT_EQ(StatusLine(thread, set), kOnlyPtrace) << set;
      for (const char* set : {"CapInh", "CapAmb"}) EXPECT_EQ(StatusLine(thread, set), kNone) << set;
    }
    EXPECT_EQ(Complaints(*applet), std::vector<std::string>{});
    if (mode.startsGame) {
      const pid_t game = ChildOf(applet->Pid());
      ASSERT_NE(game, 0) << "the game runs";
      EXPECT_EQ(StatusLine(game, "CapBnd"), ownBounding) << "the game keeps root's capabilities";
    }
    applet->Signal(SIGTERM);
    EXPECT_EQ(applet->Wait(3s).has_value(), true);
    std::filesystem::remove(framePath_);
  }
}

}  // namespace
}  // namespace qvo::e2e
