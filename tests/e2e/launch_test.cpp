// The applet as the game's wrapper (qvo-lcd -- COMMAND): real processes, in a PID namespace of
// their own (tests/support/isolated.sh), frames from the file backend.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

CharacterStats FakeDefaults(const std::string& name) {
  return {name, 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
}

std::string StatusText(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The value of one line of /proc/PID/status, as text.
std::string StatusLine(pid_t pid, const std::string& name) {
  std::istringstream lines(StatusText(pid));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  }
  return {};
}

// Follows PPid upwards, as Yama does.
bool ParentChainReaches(pid_t pid, pid_t ancestor) {
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    const std::string parent = StatusLine(pid, "PPid");
    if (parent.empty()) return false;
    pid = std::stoi(parent);
    if (pid == ancestor) return true;
  }
  return false;
}

std::vector<pid_t> ProcessesNamed(const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string number = entry.path().filename();
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) found.push_back(std::stoi(number));
  }
  return found;
}

// Waits until exactly one process of that name runs (a shell's exec lands a moment later).
std::optional<pid_t> TheProcessNamed(const std::string& name, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (const auto found = ProcessesNamed(name); found.size() == 1) return found[0];
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvo-launch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    framePath_ = dir_ + "/lcd.pgm";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The applet wrapping command; its standard error joins its standard output.
  std::unique_ptr<ChildProcess> StartWrapper(const std::vector<std::string>& command) {
    std::vector<std::string> line{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", QVO_APPLET_PATH,
                                  "--lcd", "file:" + framePath_, "--"};
    line.insert(line.end(), command.begin(), command.end());
    return std::make_unique<ChildProcess>(line);
  }

  ::testing::AssertionResult ShowsWithin(const LcdFrame& expected, std::chrono::milliseconds timeout = 3s) {
    const FrameWait wait = WaitForFrame(
        framePath_, [&](const LcdFrame& frame) { return SameButClock(frame, expected); }, timeout);
    if (wait.matched) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected frame:\n" << FrameArt(expected) << "last frame seen:\n"
                                         << (wait.last ? FrameArt(*wait.last) : std::string("(none)\n"));
  }

  std::string dir_;
  std::string framePath_;
};

TEST_F(LaunchTest, TheCommandsExitStatusIsTheApplets) {
  struct Case {
    std::string script;
    int status;
  };
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 7", 7}, Case{"kill -KILL $$", 128 + SIGKILL},
                        Case{"kill -TERM $$", 128 + SIGTERM}}) {
    auto applet = StartWrapper({"/bin/sh", "-c", c.script});
    EXPECT_EQ(applet->Wait(5s), c.status) << c.script;
    EXPECT_TRUE(ReadPgmFrame(framePath_).has_value()) << c.script << ": the loop ran";
    std::filesystem::remove(framePath_);
  }
}

TEST_F(LaunchTest, ACommandThatCannotStartGivesOneMessageAndTheShellsStatus) {
  const std::string notExecutable = dir_ + "/game.sh";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  std::filesystem::permissions(notExecutable, std::filesystem::perms::owner_read);
  struct Case {
    std::string command;
    int status;
    std::string reason;
  };
  for (const Case& c : {Case{"no-such-game-command", 127, "No such file or directory"},
                        Case{dir_ + "/missing/game", 127, "No such file or directory"},
                        Case{notExecutable, 126, "Permission denied"}, Case{dir_, 126, "Permission denied"}}) {
    auto applet = StartWrapper({c.command, "--flag"});
    EXPECT_EQ(applet->ReadLine(5s), "qvo-lcd: cannot start '" + c.command + "': " + c.reason);
    EXPECT_EQ(applet->ReadLine(1s), std::nullopt) << "one message only";
    EXPECT_EQ(applet->Wait(5s), c.status) << c.command;
    EXPECT_FALSE(std::filesystem::exists(framePath_)) << c.command << ": no LCD without a game";
  }
}

// A launcher that starts the game behind its back and exits: the game stays the applet's
// descendant (the applet is a child subreaper), is read, and holds the applet until it ends.
TEST_F(LaunchTest, AClientLeftBehindByTheCommandKeepsTheAppletUntilItEnds) {
  const std::string ready = dir_ + "/ready";
  auto applet = StartWrapper(
      {"/bin/sh", "-c",
       "( (sleep 3600 | exec \"$0\" --name Orphan >\"$1\") & ); "
       "until grep -q ready \"$1\" 2>/dev/null; do sleep 0.05; done; exit 5",
       QVO_FAKE_CLIENT_PATH, ready});
  ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Orphan"), 1), 5s));
  const auto client = TheProcessNamed("qvo_client.exe", 3s);
  ASSERT_TRUE(client.has_value());
  EXPECT_TRUE(ParentChainReaches(*client, applet->Pid()));
  EXPECT_NE(StatusLine(*client, "PPid"), std::to_string(applet->Pid())) << "its parent is the left subshell";
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(applet->Wait(0ms)) << "the applet ended while its game still ran";
  kill(*client, SIGTERM);
  EXPECT_EQ(applet->Wait(3s), 5) << "the command's status, once the client has ended";
  for (const pid_t left : ProcessesNamed("sleep")) kill(left, SIGKILL);
}

TEST_F(LaunchTest, StopSignalsGoOnToTheCommandAndTheAppletEndsWithIt) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    auto applet = StartWrapper({"/bin/sh", "-c",
                                "trap 'echo got $0; exit 3' INT TERM HUP; echo running; "
                                "while :; do sleep 0.05; done",
                                std::to_string(signal)});
    ASSERT_EQ(applet->ReadLine(5s), "running");
    ASSERT_TRUE(WaitForFrame(framePath_, [](const LcdFrame&) { return true; }, 3s).matched);
    applet->Signal(signal);
    EXPECT_EQ(applet->ReadLine(3s), "got " + std::to_string(signal));
    EXPECT_EQ(applet->Wait(3s), 3) << "signal " << signal;
    std::filesystem::remove(framePath_);
  }
}

// The promise never to write to the game is kept by the kernel in the applet, while the game
// it started runs free of the filter and of no_new_privs.
TEST_F(LaunchTest, TheAppletRunsUnderTheSystemCallFilterAndTheCommandDoesNot) {
  const std::string gamePath = dir_ + "/stand-in-game";
  std::filesystem::copy_file("/bin/sleep", gamePath);
  auto applet = StartWrapper({"/bin/sh", "-c", "echo running; exec \"$0\" 3600", gamePath});
  ASSERT_EQ(applet->ReadLine(5s), "running");
  ASSERT_TRUE(WaitForFrame(framePath_, [](const LcdFrame&) { return true; }, 3s).matched);
  const auto game = TheProcessNamed("stand-in-game", 3s);
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(StatusLine(applet->Pid(), "Seccomp"), "2");
  EXPECT_EQ(StatusLine(applet->Pid(), "NoNewPrivs"), "1");
  EXPECT_EQ(StatusLine(*game, "Seccomp"), "0");
  EXPECT_EQ(StatusLine(*game, "NoNewPrivs"), "0");
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(3s), 128 + SIGTERM);
}

TEST_F(LaunchTest, WithoutACommandTheAppletRunsUnderTheFilterToo) {
  ChildProcess applet({QVO_APPLET_PATH, "--lcd", "file:" + framePath_});
  ASSERT_TRUE(WaitForFrame(framePath_, [](const LcdFrame&) { return true; }, 3s).matched);
  EXPECT_EQ(StatusLine(applet.Pid(), "Seccomp"), "2");
  EXPECT_EQ(StatusLine(applet.Pid(), "NoNewPrivs"), "1");
  applet.Signal(SIGTERM);
  EXPECT_EQ(applet.Wait(3s), 0);
}

}  // namespace
}  // namespace qvo::e2e
