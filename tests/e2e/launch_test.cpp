// The applet as the game's wrapper (qvo-lcd -- COMMAND): real processes, in a PID namespace of
// their own (tests/support/isolated.sh), frames from the file backend.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/frame_shown.hpp"
#include "tests/e2e/support/lcd_frames.hpp"
#include "tests/e2e/support/open_folder.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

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

// Whether a signal mask line of /proc/PID/status (SigIgn, SigBlk) holds signal.
bool MaskHas(const std::string& hexMask, int signal) {
  return !hexMask.empty() && (std::stoull(hexMask, nullptr, 16) >> (signal - 1) & 1) != 0;
}

bool Alive(pid_t pid) {
  const std::string state = StatusLine(pid, "State");
  return !state.empty() && state[0] != 'Z' && state[0] != 'X';
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::filesystem::exists("/proc/" + std::to_string(pid))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<pid_t> ThreadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    threads.push_back(std::stoi(entry.path().filename().string()));
  }
  return threads;
}

// A socket listening on loopback at port, or -1.
int ListenOn(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// The status line of the answer to GET / on loopback at port.
std::string FirstAnswerLine(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[256];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) answer.assign(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeOpenFolder("launch");
    ASSERT_FALSE(dir_.empty());
    framePath_ = dir_ + "/lcd.pgm";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The applet wrapping command; its standard error joins its standard output.
  std::unique_ptr<ChildProcess> StartWrapper(const std::vector<std::string>& command) {
    return StartApplet({}, {}, command);
  }

  // The applet started through prefix (e.g. env --ignore-signal=HUP), with options, and
  // wrapping command when one is given.
  std::unique_ptr<ChildProcess> StartApplet(const std::vector<std::string>& prefix,
                                            const std::vector<std::string>& options,
                                            const std::vector<std::string>& command) {
    std::vector<std::string> line{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    line.insert(line.end(), prefix.begin(), prefix.end());
    line.insert(line.end(), {QVO_APPLET_PATH, "--lcd", "file:" + framePath_});
    line.insert(line.end(), options.begin(), options.end());
    if (!command.empty()) line.push_back("--");
    line.insert(line.end(), command.begin(), command.end());
    return std::make_unique<ChildProcess>(line);
  }

  bool ShowsAFrame() {
    return WaitForFrame(
               framePath_, [](const LcdFrame&) { return true; }, 3s)
        .matched;
  }

  ::testing::AssertionResult ShowsWithin(const LcdFrame& expected,
                                         std::chrono::milliseconds timeout = 3s) {
    return e2e::ShowsWithin(framePath_, expected, timeout);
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
  for (const Case& c :
       {Case{"no-such-game-command", 127, "No such file or directory"},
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
  auto applet = StartWrapper({"/bin/sh", "-c",
                              "( (sleep 3600 | exec \"$0\" --name Orphan >\"$1\") & ); "
                              "until grep -q ready \"$1\" 2>/dev/null; do sleep 0.05; done; exit 5",
                              QVO_FAKE_CLIENT_PATH, ready});
  ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Orphan"), 1), 5s));
  const auto client = TheProcessNamed("qvo_client.exe", 3s);
  ASSERT_TRUE(client.has_value());
  EXPECT_TRUE(ParentChainReaches(*client, applet->Pid()));
  EXPECT_NE(StatusLine(*client, "PPid"), std::to_string(applet->Pid()))
      << "its parent is the left subshell";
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
    ASSERT_TRUE(WaitForFrame(
                    framePath_, [](const LcdFrame&) { return true; }, 3s)
                    .matched);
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
  ASSERT_TRUE(WaitForFrame(
                  framePath_, [](const LcdFrame&) { return true; }, 3s)
                  .matched);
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
  ASSERT_TRUE(WaitForFrame(
                  framePath_, [](const LcdFrame&) { return true; }, 3s)
                  .matched);
  EXPECT_EQ(StatusLine(applet.Pid(), "Seccomp"), "2");
  EXPECT_EQ(StatusLine(applet.Pid(), "NoNewPrivs"), "1");
  applet.Signal(SIGTERM);
  EXPECT_EQ(applet.Wait(3s), 0);
}

// Once the command has ended, a stop signal ends the applet at once, as in every other mode,
// though a client the command left behind still runs; the client is left alone.
TEST_F(LaunchTest, AStopSignalEndsTheAppletWhileAClientTheCommandLeftRuns) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string ready = dir_ + "/ready" + std::to_string(signal);
    auto applet =
        StartWrapper({"/bin/sh", "-c",
                      "echo $$; ( (sleep 3600 | exec \"$0\" --name Orphan >\"$1\") & ); "
                      "until grep -q ready \"$1\" 2>/dev/null; do sleep 0.05; done; exit 5",
                      QVO_FAKE_CLIENT_PATH, ready});
    const auto command = applet->ReadLine(5s);
    ASSERT_TRUE(command.has_value());
    ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Orphan"), 1), 5s));
    const auto client = TheProcessNamed("qvo_client.exe", 3s);
    ASSERT_TRUE(client.has_value());
    ASSERT_TRUE(GoneWithin(std::stoi(*command), 5s)) << "the command has ended and was reaped";
    const auto sent = std::chrono::steady_clock::now();
    applet->Signal(signal);
    EXPECT_EQ(applet->Wait(2s), 5) << "signal " << signal << ": the command's status";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 300ms) << "signal " << signal;
    EXPECT_TRUE(Alive(*client)) << "signal " << signal << ": the game is not the applet's to end";
    kill(*client, SIGKILL);
    for (const pid_t left : ProcessesNamed("sleep")) kill(left, SIGKILL);
    ASSERT_TRUE(GoneWithin(*client, 3s));
    std::filesystem::remove(framePath_);
  }
}

// A parent may leave SIGCHLD ignored; the kernel would then reap the command itself and the
// applet would never see it end.
TEST_F(LaunchTest, TheCommandsEndIsSeenThoughTheParentIgnoredChildSignals) {
  struct Case {
    std::string script;
    int status;
  };
  for (const Case& c :
       {Case{"exit 4", 4}, Case{"sleep 0.3; exit 6", 6}, Case{"kill -TERM $$", 128 + SIGTERM}}) {
    auto applet = StartApplet({"env", "--ignore-signal=CHLD"}, {}, {"/bin/sh", "-c", c.script});
    EXPECT_EQ(applet->Wait(5s), c.status) << c.script;
  }
}

// What the applet's parent left ignored (nohup, a script's background job) stays ignored, for
// the applet and for the game: the signal ends neither.
TEST_F(LaunchTest, SignalsIgnoredAtStartStayIgnoredForTheAppletAndTheGame) {
  const std::string gamePath = dir_ + "/stand-in-game";
  std::filesystem::copy_file("/bin/sleep", gamePath);
  struct Case {
    int signal;
    std::string name;
    bool withGame;
  };
  for (const Case& c : {Case{SIGHUP, "HUP", false}, Case{SIGHUP, "HUP", true},
                        Case{SIGINT, "INT", false}, Case{SIGINT, "INT", true}}) {
    const std::string what = c.name + (c.withGame ? " with a game" : " alone");
    auto applet = StartApplet(
        {"env", "--ignore-signal=" + c.name}, {},
        c.withGame ? std::vector<std::string>{gamePath, "3600"} : std::vector<std::string>{});
    ASSERT_TRUE(ShowsAFrame()) << what;
    std::optional<pid_t> game;
    if (c.withGame) {
      game = TheProcessNamed("stand-in-game", 3s);
      ASSERT_TRUE(game.has_value()) << what;
      EXPECT_TRUE(MaskHas(StatusLine(*game, "SigIgn"), c.signal)) << what;
      kill(*game, c.signal);
    }
    applet->Signal(c.signal);
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(applet->Wait(0ms).has_value()) << what << ": the applet ended";
    if (game) {
      EXPECT_TRUE(Alive(*game)) << what << ": the game ended";
    }
    applet->Signal(SIGTERM);
    EXPECT_EQ(applet->Wait(3s), c.withGame ? 128 + SIGTERM : 0) << what;
    std::filesystem::remove(framePath_);
  }
}

// How a stop signal is sent in the cases below.
enum class Sent {
  kToGroup,             // kill -SIG -PGID
  kToApplet,            // kill -SIG PID
  kByPkill,             // pkill -SIG qvo-lcd: by name, the applet alone
  kByPkillFull,         // pkill -SIG -f qvo-lcd: by command line, the applet alone
  kToWitnessThenApplet  // one to the witness alone, another to the applet alone 2 s later
};

// Runs pkill itself, not through a shell: a shell's command line would hold the pattern.
std::optional<int> Pkill(int signal, const std::vector<std::string>& pattern) {
  std::vector<std::string> line{"/usr/bin/env", "pkill", "-" + std::to_string(signal)};
  line.insert(line.end(), pattern.begin(), pattern.end());
  return ChildProcess(line).Wait(3s);
}

void Send(Sent how, int signal, pid_t applet) {
  switch (how) {
    case Sent::kToGroup:
      kill(-applet, signal);
      break;
    case Sent::kToApplet:
      kill(applet, signal);
      break;
    case Sent::kByPkill:
      ASSERT_EQ(Pkill(signal, {"qvo-lcd"}), 0);
      break;
    case Sent::kByPkillFull:
      ASSERT_EQ(Pkill(signal, {"-f", "qvo-lcd"}), 0);
      break;
    case Sent::kToWitnessThenApplet: {
      const auto witness = TheProcessNamed("qvo-sigwitness", 3s);
      ASSERT_TRUE(witness.has_value());
      kill(*witness, signal);
      std::this_thread::sleep_for(2s);
      kill(applet, signal);
      break;
    }
  }
}

// A signal sent to the applet's whole process group reaches the game from the sender; one
// sent to the applet alone reaches it through the applet. Either way the game sees it once.
// The witness's name matches no pattern that names the applet, and what it got earlier on
// its own never passes a later signal to the applet for a group's.
TEST_F(LaunchTest, TheGameSeesAStopSignalOnceWhetherSentToTheGroupOrToTheApplet) {
  struct Case {
    int signal;
    Sent how;
    const char* name;
  };
  for (const Case& c :
       {Case{SIGTERM, Sent::kToGroup, "to the group"},
        Case{SIGTERM, Sent::kToApplet, "to the applet"},
        Case{SIGINT, Sent::kToGroup, "to the group"},
        Case{SIGINT, Sent::kToApplet, "to the applet"},
        Case{SIGHUP, Sent::kToGroup, "to the group"},
        Case{SIGHUP, Sent::kToApplet, "to the applet"},
        Case{SIGTERM, Sent::kByPkill, "by pkill qvo-lcd"},
        Case{SIGTERM, Sent::kByPkillFull, "by pkill -f qvo-lcd"},
        Case{SIGHUP, Sent::kToWitnessThenApplet, "to the witness, then the applet"},
        Case{SIGTERM, Sent::kToWitnessThenApplet, "to the witness, then the applet"}}) {
    const std::string what = std::to_string(c.signal) + " " + c.name;
    auto applet = StartApplet({"setsid"}, {}, {QVO_SIGNAL_COUNTER_PATH});
    const auto running = applet->ReadLine(5s);
    ASSERT_TRUE(running && running->rfind("running ", 0) == 0) << what;
    const pid_t game = std::stoi(running->substr(8));
    ASSERT_TRUE(ShowsAFrame()) << what;
    ASSERT_EQ(getpgid(game), applet->Pid()) << what << ": the game is in the applet's group";
    Send(c.how, c.signal, applet->Pid());
    EXPECT_EQ(applet->ReadLine(3s), "got " + std::to_string(c.signal)) << what;
    EXPECT_EQ(applet->ReadLine(700ms), std::nullopt) << what << ": seen twice";
    kill(game, SIGUSR1);
    EXPECT_EQ(applet->Wait(3s), 0) << what;
    std::filesystem::remove(framePath_);
  }
}

// The helper that tells group signals apart, killed: a signal to the applet still reaches the
// game, once.
TEST_F(LaunchTest, WithoutItsWitnessTheAppletStillPassesSignalsOn) {
  auto applet = StartApplet({"setsid"}, {}, {QVO_SIGNAL_COUNTER_PATH});
  const auto running = applet->ReadLine(5s);
  ASSERT_TRUE(running && running->rfind("running ", 0) == 0);
  const pid_t game = std::stoi(running->substr(8));
  ASSERT_TRUE(ShowsAFrame());
  const auto witness = TheProcessNamed("qvo-sigwitness", 3s);
  ASSERT_TRUE(witness.has_value());
  kill(*witness, SIGKILL);
  ASSERT_TRUE(GoneWithin(*witness, 3s)) << "reaped by the applet";
  for (const int signal : {SIGTERM, SIGHUP}) {
    applet->Signal(signal);
    EXPECT_EQ(applet->ReadLine(3s), "got " + std::to_string(signal));
    EXPECT_EQ(applet->ReadLine(400ms), std::nullopt) << "signal " << signal << " seen twice";
  }
  kill(game, SIGUSR1);
  EXPECT_EQ(applet->Wait(3s), 0);
}

// The applet starts no thread for the web view: its process of its own serves it, whose
// threads never take the stop signals (the applet's end ends it), so the applet's one thread
// takes them and its sleep is cut short.
TEST_F(LaunchTest, OnlyTheMainThreadTakesStopSignalsWithTheWebView) {
  const std::string gamePath = dir_ + "/stand-in-game";
  std::filesystem::copy_file("/bin/sleep", gamePath);
  constexpr uint16_t kPort = 8716;
  for (const bool withGame : {false, true}) {
    auto applet = StartApplet(
        {}, {"--web", "127.0.0.1:" + std::to_string(kPort)},
        withGame ? std::vector<std::string>{gamePath, "3600"} : std::vector<std::string>{});
    ASSERT_EQ(applet->ReadLine(5s), "Web view: http://127.0.0.1:" + std::to_string(kPort) + "/");
    EXPECT_EQ(FirstAnswerLine(kPort), "HTTP/1.1 200 OK");
    EXPECT_EQ(ThreadsOf(applet->Pid()), std::vector<pid_t>{applet->Pid()});
    const std::string blocked = StatusLine(applet->Pid(), "SigBlk");
    const auto view = TheProcessNamed("qvo-webview", 3s);
    ASSERT_TRUE(view.has_value());
    const std::vector<pid_t> threads = ThreadsOf(*view);
    EXPECT_GE(threads.size(), 3u) << "the view's main thread and the server's two";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      EXPECT_FALSE(MaskHas(blocked, signal)) << "the applet, signal " << signal;
      for (const pid_t thread : threads) {
        EXPECT_TRUE(MaskHas(StatusLine(thread, "SigIgn"), signal) ||
                    MaskHas(StatusLine(thread, "SigBlk"), signal))
            << "thread " << thread << " of the view, signal " << signal;
      }
    }
    applet->Signal(SIGTERM);
    EXPECT_EQ(applet->Wait(3s), withGame ? 128 + SIGTERM : 0);
    EXPECT_TRUE(GoneWithin(*view, 3s)) << "the view's process ends with the applet";
    std::filesystem::remove(framePath_);
  }
}

// Everything that can fail is tried before the game starts: with the web view's port taken,
// the applet ends with 1 and starts nothing.
TEST_F(LaunchTest, AWebViewThatCannotListenStartsNoGame) {
  constexpr uint16_t kPort = 8717;
  const int taken = ListenOn(kPort);
  ASSERT_GE(taken, 0);
  auto applet = StartApplet({}, {"--web", "127.0.0.1:" + std::to_string(kPort)},
                            {"/bin/sh", "-c", "echo started; sleep 3600"});
  EXPECT_EQ(applet->ReadLine(5s), "qvo-lcd: web view: cannot listen on 127.0.0.1:" +
                                      std::to_string(kPort) + ": Address already in use");
  EXPECT_EQ(applet->Wait(5s), 1);
  EXPECT_EQ(applet->ReadLine(300ms), std::nullopt) << "the game was started";
  EXPECT_TRUE(ProcessesNamed("sleep").empty());
  EXPECT_FALSE(std::filesystem::exists(framePath_));
  close(taken);
}

}  // namespace
}  // namespace qvo::e2e
