// The applet on a G15 as Linux users run it: the real g15daemon in between, the keyboard
// replaced by the virtual one (tests/support), fake clients as the game.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/frame_shown.hpp"
#include "tests/e2e/support/g15daemon_sandbox.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kL1Key = 1u << 22;
constexpr uint32_t kL2Key = 1u << 23;
constexpr uint32_t kL3Key = 1u << 24;
// The daemon draws nothing but its splash for its first ~2 s, so the first page after a
// start takes that long whenever the client connects; on a busy machine (two runs of the
// suite at once) more than 5 s were seen. Waits end as soon as the page shows.
constexpr auto kFirstPageTimeout = 15s;
// How late the clock plugin loads when the daemon is started as on a loaded machine.
constexpr auto kLateClock = 1000ms;
// After this long on a connection the applet leaves the front to the player's L1 alone.
constexpr auto kFrontSettled = 6s;

enum class Compare { kWholeFrame, kButClock };

class G15DaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the daemon's sandbox needs root (unshare -m)";
    char pattern[] = "/tmp/qvo-g15daemon-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    sandbox_.emplace(QVO_G15DAEMON_SANDBOX_PATH, QVO_VIRTUAL_G15_DIR, dir_);
    ASSERT_TRUE(sandbox_->Start()) << "the g15daemon sandbox did not start";
  }

  // Runs after failures too: a daemon left behind would hold the port for every later test.
  void TearDown() override {
    if (sandbox_) {
      EXPECT_TRUE(sandbox_->Stop()) << "the g15daemon sandbox did not stop";
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<ChildProcess> StartClient(std::vector<std::string> options) {
    options.insert(options.begin(), QVO_FAKE_CLIENT_PATH);
    auto client = std::make_unique<ChildProcess>(options);
    EXPECT_EQ(client->ReadLine(5s), "ready") << "the fake client did not start";
    return client;
  }

  std::unique_ptr<ChildProcess> StartApplet() {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{QVO_APPLET_PATH, "--lcd", "g15daemon"});
  }

  ::testing::AssertionResult Shows(const LcdFrame& page, std::chrono::milliseconds timeout,
                                   Compare compare = Compare::kButClock) {
    const LcdFrame expected = AsLit(page);
    const auto matches = [&](const LcdFrame& shown) {
      return compare == Compare::kWholeFrame ? shown == expected : SameButClock(shown, expected);
    };
    return Seen(sandbox_->WaitForLcd(matches, timeout), expected);
  }

  // No other picture on the LCD for the whole time.
  ::testing::AssertionResult StaysOn(const LcdFrame& page, std::chrono::milliseconds during) {
    const LcdFrame expected = AsLit(page);
    const auto other = [&](const LcdFrame& shown) { return !SameButClock(shown, expected); };
    const FrameWait wait = sandbox_->WaitForLcd(other, during);
    if (!wait.matched) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "another picture came:\n" << FrameArt(*wait.last);
  }

  void Press(uint32_t key) const { sandbox_->HoldKeys(key); }
  void Release() const { sandbox_->HoldKeys(0); }

  std::string dir_;
  std::optional<G15DaemonSandbox> sandbox_;
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The applet must still run, and end cleanly and at once when asked: -13 would be SIGPIPE.
void ExpectPromptCleanEnd(ChildProcess& applet) {
  ASSERT_FALSE(applet.Wait(0ms).has_value()) << "the applet ended by itself: " << *applet.Wait(0ms);
  const auto sent = Clock::now();
  applet.Signal(SIGTERM);
  EXPECT_EQ(applet.Wait(2s), 0);
  EXPECT_LT(Clock::now() - sent, 300ms);
}

TEST_F(G15DaemonTest, TheLcdShowsTheAppletsPagesToThePixel) {
  auto applet = StartApplet();
  ASSERT_TRUE(Shows(ExpectedStatusFrame(), kFirstPageTimeout, Compare::kWholeFrame));
  auto client = StartClient({"--name", "Aldaricus"});
  EXPECT_TRUE(Shows(ExpectedStatsFrame(FakeDefaults("Aldaricus"), 1), 3s));
}

TEST_F(G15DaemonTest, L2ShowsThePreviousClientAndL3TheNext) {
  auto first = StartClient({"--name", "First", "--hp", "250"});
  auto second = StartClient({"--name", "Second", "--hp", "900"});
  CharacterStats firstStats = FakeDefaults("First");
  firstStats.hp = 250;
  CharacterStats secondStats = FakeDefaults("Second");
  secondStats.hp = 900;
  auto applet = StartApplet();
  ASSERT_TRUE(Shows(ExpectedStatsFrame(secondStats, 2), kFirstPageTimeout));

  Press(kL2Key);
  EXPECT_TRUE(Shows(ExpectedStatsFrame(firstStats, 1), 2s)) << "after L2";
  Release();
  Press(kL3Key);
  EXPECT_TRUE(Shows(ExpectedStatsFrame(secondStats, 2), 2s)) << "after L3";
  Release();
}

TEST_F(G15DaemonTest, PagesComeBackWhenTheDaemonReturnsWithTheSameAppletRunning) {
  struct Outage {
    const char* how;
    int signal;  // 0: stopped the ordinary way
  };
  for (const Outage outage : {Outage{"killed", SIGKILL}, Outage{"stopped", 0}}) {
    SCOPED_TRACE(std::string("daemon ") + outage.how);
    auto client = StartClient({"--name", "Phoenix"});
    auto applet = StartApplet();
    ASSERT_TRUE(Shows(ExpectedStatsFrame(FakeDefaults("Phoenix"), 1), kFirstPageTimeout));
    ASSERT_TRUE(IsConnectedToDaemon(applet->Pid()));
    if (outage.signal != 0) sandbox_->Signal(outage.signal);
    ASSERT_TRUE(sandbox_->Stop());
    // A page only the same applet can draw once the daemon is back.
    client->WriteLine("hp 1000");
    ASSERT_EQ(client->ReadLine(2s), "ok");
    // Long enough for sends into the dead connection and refused reconnects.
    std::this_thread::sleep_for(1500ms);
    ASSERT_FALSE(applet->Wait(0ms).has_value()) << "the applet ended while the daemon was gone";

    // The daemon comes back as on a loaded machine: its clock screen registers after the
    // applet has reconnected, and takes the front.
    ASSERT_TRUE(sandbox_->Start(kLateClock));
    EXPECT_TRUE(WaitUntil([&] { return IsConnectedToDaemon(applet->Pid()); }, 2s))
        << "no connection within 2 s of the daemon's return";
    CharacterStats healed = FakeDefaults("Phoenix");
    healed.hp = 1000;
    const LcdFrame page = ExpectedStatsFrame(healed, 1);
    EXPECT_TRUE(Shows(page, kFirstPageTimeout));
    std::this_thread::sleep_for(kLateClock + 1s);
    EXPECT_TRUE(Shows(page, 3s)) << "the late clock kept the front";
    EXPECT_TRUE(StaysOn(page, 2s));
    ExpectPromptCleanEnd(*applet);
  }
}

// L1 is the player's: once the applet's page was in front, a short press shows the daemon's
// clock, and the applet does not take the front back.
TEST_F(G15DaemonTest, ThePlayersL1ChoiceStands) {
  auto applet = StartApplet();
  const LcdFrame page = ExpectedStatusFrame();
  ASSERT_TRUE(Shows(page, kFirstPageTimeout, Compare::kWholeFrame));
  std::this_thread::sleep_for(kFrontSettled);
  Press(kL1Key);
  std::this_thread::sleep_for(150ms);  // a short press switches screens; a long one does not
  Release();
  const auto away =
      sandbox_->WaitForLcd([&](const LcdFrame& shown) { return shown != AsLit(page); }, 3s);
  ASSERT_TRUE(away.matched) << "L1 did not switch to the daemon's clock";
  const auto back =
      sandbox_->WaitForLcd([&](const LcdFrame& shown) { return shown == AsLit(page); }, 3s);
  EXPECT_FALSE(back.matched) << "the applet took the front back from the player's choice";
  ExpectPromptCleanEnd(*applet);
}

// Long: run by tests/drivers/g15daemon-restarts.sh, outside the default run. One applet lives
// through twenty outages, killed and stopped in turn, and shows a fresh page in front after each,
// although the daemon's clock registers after the applet every time.
TEST_F(G15DaemonTest, DISABLED_OneAppletLivesThroughTwentyRestartsOfTheDaemon) {
  auto client = StartClient({"--name", "Phoenix"});
  auto applet = StartApplet();
  ASSERT_TRUE(Shows(ExpectedStatsFrame(FakeDefaults("Phoenix"), 1), kFirstPageTimeout));
  for (int restart = 1; restart <= 20; ++restart) {
    SCOPED_TRACE("restart " + std::to_string(restart));
    if (restart % 2 == 1) sandbox_->Signal(SIGKILL);
    ASSERT_TRUE(sandbox_->Stop());
    const int hp = 100 + restart;
    client->WriteLine("hp " + std::to_string(hp));
    ASSERT_EQ(client->ReadLine(2s), "ok");
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(applet->Wait(0ms).has_value()) << "the applet ended while the daemon was gone";
    ASSERT_TRUE(sandbox_->Start(kLateClock));
    CharacterStats now = FakeDefaults("Phoenix");
    now.hp = hp;
    ASSERT_TRUE(Shows(ExpectedStatsFrame(now, 1), kFirstPageTimeout));
    std::this_thread::sleep_for(kLateClock + 1s);
    ASSERT_TRUE(Shows(ExpectedStatsFrame(now, 1), 3s)) << "the late clock kept the front";
  }
  ExpectPromptCleanEnd(*applet);
}

// Takes the daemon's port while the daemon is gone and counts who knocks; it says nothing
// and hangs up, so no handshake completes.
class PortSquatter {
 public:
  PortSquatter() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kDaemonPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 16) == 0;
  }
  ~PortSquatter() { close(fd_); }
  PortSquatter(const PortSquatter&) = delete;
  PortSquatter& operator=(const PortSquatter&) = delete;

  bool Listening() const { return listening_; }

  int CountConnections(std::chrono::milliseconds during) const {
    const auto deadline = Clock::now() + during;
    int count = 0;
    for (auto left = during; left > 0ms;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
      if (const int connection = accept(fd_, nullptr, nullptr); connection >= 0) {
        close(connection);
        ++count;
      }
    }
    return count;
  }

 private:
  static constexpr uint16_t kDaemonPort = 15550;
  int fd_;
  bool listening_ = false;
};

TEST_F(G15DaemonTest, WithTheDaemonGoneTheAppletTriesAgainAboutOnceASecondAndEndsPromptly) {
  auto applet = StartApplet();
  ASSERT_TRUE(Shows(ExpectedStatusFrame(), kFirstPageTimeout, Compare::kWholeFrame));
  sandbox_->Signal(SIGKILL);
  ASSERT_TRUE(sandbox_->Stop());
  {
    const PortSquatter squatter;
    ASSERT_TRUE(squatter.Listening());
    const int attempts = squatter.CountConnections(3500ms);
    EXPECT_GE(attempts, 2) << "the applet stopped looking for the daemon";
    EXPECT_LE(attempts, 4) << "the applet tries more often than once a second";
  }
  ExpectPromptCleanEnd(*applet);
}

// A frozen daemon still accepts connections (the kernel does) but never says hello: each
// attempt waits for its whole time limit.
TEST_F(G15DaemonTest, WithTheDaemonFrozenTheAppletStillEndsPromptly) {
  sandbox_->Signal(SIGSTOP);
  auto applet = StartApplet();
  std::this_thread::sleep_for(1200ms);
  ExpectPromptCleanEnd(*applet);
}

// Once the applet's screen is gone the daemon's clock is in front again: it redraws about
// twice a second, whereas a client screen in front that sends nothing gets no LCD writes.
TEST_F(G15DaemonTest, TheDaemonShowsItsOwnScreenAgainWhenTheAppletEnds) {
  auto applet = StartApplet();
  const LcdFrame page = AsLit(ExpectedStatusFrame());
  ASSERT_TRUE(Shows(page, kFirstPageTimeout, Compare::kWholeFrame));
  applet->Signal(SIGTERM);
  ASSERT_EQ(applet->Wait(2s), 0);

  const auto own = sandbox_->WaitForLcd([&](const LcdFrame& shown) { return shown != page; }, 2s);
  EXPECT_TRUE(own.matched) << "the applet's page stayed on the LCD";
  const uint64_t drawn = sandbox_->FramesDrawn();
  const auto redrawn = sandbox_->WaitForLcd(
      [&](const LcdFrame& shown) { return sandbox_->FramesDrawn() >= drawn + 2 && shown != page; },
      2s);
  EXPECT_TRUE(redrawn.matched) << "the daemon's own screen is not being drawn";
}

// A pseudo-terminal's main side, closed at the end.
struct PseudoTerminal {
  PseudoTerminal() : fd(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (fd >= 0 && grantpt(fd) == 0 && unlockpt(fd) == 0) name = ptsname(fd);
  }
  ~PseudoTerminal() {
    if (fd >= 0) close(fd);
  }
  int fd;
  std::string name;
};

// With standard output on a terminal, auto could also pick the terminal preview: the daemon
// must win when it answers.
TEST_F(G15DaemonTest, AutoPicksTheDaemonWhenItAnswersEvenOnATerminal) {
  const PseudoTerminal terminal;
  ASSERT_FALSE(terminal.name.empty());
  ChildProcess applet(
      {"/bin/sh", "-c", "exec \"$0\" --lcd auto >\"$1\"", QVO_APPLET_PATH, terminal.name});
  EXPECT_TRUE(Shows(ExpectedStatusFrame(), kFirstPageTimeout, Compare::kWholeFrame));
}

}  // namespace
}  // namespace qvo::e2e
