// The applet under a crowd of web viewers: 200 connections that never send a request (from
// three other local users, each within its share), 49 live viewers and one that never reads.
// The loop must keep its pace, memory must stay flat and SIGTERM must still end everything at
// once. And who may watch: the applet's user and root, no other. Runs in namespaces of its
// own.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/e2e/support/child_process.hpp"
#include "tests/web/support/http_client.hpp"

namespace qvo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::ChildProcess;
using webtest::Connection;
using webtest::Origin;
using webtest::StatusOf;

constexpr uint16_t kPort = 8715;
constexpr int kIdleConnections = 200;
constexpr int kLiveViewers = 49;
const std::string kEventsRequest = "GET /events HTTP/1.1\r\nHost: 127.0.0.1:8715\r\n\r\n";

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

// The viewers: idle connections, live ones drained on a thread, and one that never reads.
class Crowd {
 public:
  Crowd() {
    for (int i = 0; i < kIdleConnections; ++i) {
      idle_.push_back(std::make_unique<Connection>(kPort, Origin{20001u + i % 3}));
    }
    for (int i = 0; i < kLiveViewers; ++i) {
      live_.push_back(std::make_unique<Connection>(kPort));
      live_.back()->Send(kEventsRequest);
    }
    stalled_ = std::make_unique<Connection>(kPort, 4096);
    stalled_->Send(kEventsRequest);
    reader_ = std::thread([this] { Drain(); });
  }
  ~Crowd() {
    stop_ = true;
    reader_.join();
  }
  bool AllConnected() const {
    for (const auto* group : {&idle_, &live_}) {
      for (const auto& c : *group) {
        if (!c->Connected()) return false;
      }
    }
    return stalled_->Connected();
  }
  long BytesRead() const { return bytes_; }
  Connection& Stalled() { return *stalled_; }

 private:
  void Drain() {
    std::vector<pollfd> fds;
    for (const auto& c : live_) fds.push_back({c->Fd(), POLLIN, 0});
    char buffer[65536];
    while (!stop_) {
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      for (pollfd& fd : fds) {
        if (!(fd.revents & POLLIN)) continue;
        const ssize_t n = read(fd.fd, buffer, sizeof buffer);
        if (n > 0) {
          bytes_ += n;
        } else {
          fd.fd = -1;
        }
      }
    }
  }

  std::vector<std::unique_ptr<Connection>> idle_;
  std::vector<std::unique_ptr<Connection>> live_;
  std::unique_ptr<Connection> stalled_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_{0};
};

class WebLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QVO_FAKE_CLIENT_PATH, "--name", "Aldaricus"});
    ASSERT_EQ(client_->ReadLine(5s), "ready");
  }

  std::unique_ptr<ChildProcess> StartApplet(std::vector<std::string> extra) {
    std::vector<std::string> command{QVO_APPLET_PATH, "--lcd", "none", "--web",
                                     std::to_string(kPort)};
    command.insert(command.end(), extra.begin(), extra.end());
    auto applet = std::make_unique<ChildProcess>(command);
    EXPECT_EQ(applet->ReadLine(5s), "Web view: http://127.0.0.1:8715/");
    return applet;
  }

  // The character's HP changes every 50 ms, so every pass draws a new frame for the viewers.
  void KeepChangingFrames(const std::atomic<bool>& stop) {
    for (int hp = 100; !stop; hp = hp % 900 + 1) {
      client_->WriteLine("hp " + std::to_string(hp));
      std::this_thread::sleep_for(50ms);
    }
  }

  // Seconds the applet takes for its passes, with the crowd connected or not.
  double TimedRun(int passes, bool crowded, std::vector<long>* resident = nullptr) {
    const auto start = Clock::now();
    auto applet = StartApplet({"--passes", std::to_string(passes)});
    std::unique_ptr<Crowd> crowd;
    if (crowded) {
      crowd = std::make_unique<Crowd>();
      EXPECT_TRUE(crowd->AllConnected());
    }
    for (int sample = 0; resident && sample < 4; ++sample) {
      std::this_thread::sleep_for(1s);
      resident->push_back(ResidentKiB(applet->Pid()));
    }
    EXPECT_EQ(applet->Wait(60s), 0);
    if (crowd) {
      EXPECT_GT(crowd->BytesRead(), kLiveViewers * 20 * 1100) << "the live viewers got frames";
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  std::unique_ptr<ChildProcess> client_;
};

TEST_F(WebLoadTest, TheLoopKeepsItsPaceAndMemoryStaysFlatUnderACrowd) {
  std::atomic<bool> stop{false};
  std::thread changes([&] { KeepChangingFrames(stop); });
  const double alone = TimedRun(40, false);
  std::vector<long> resident;
  const double crowded = TimedRun(60, true, &resident);
  stop = true;
  changes.join();

  const double ratio = (crowded / 60) / (alone / 40);
  std::printf("pass time: %.1f ms alone, %.1f ms crowded (ratio %.3f); resident KiB:", alone * 25,
              crowded * 1000 / 60, ratio);
  for (long kib : resident) std::printf(" %ld", kib);
  std::printf("\n");
  EXPECT_LT(ratio, 1.2) << "the crowd slowed the loop down";
  ASSERT_EQ(resident.size(), 4u);
  // After the crowd has connected, memory does not grow while frames keep flowing.
  EXPECT_LE(resident[3] - resident[1], 256) << "resident memory grew";
}

TEST_F(WebLoadTest, SigtermEndsTheAppletAtOnceWithTheCrowdConnected) {
  auto applet = StartApplet({});
  Crowd crowd;
  ASSERT_TRUE(crowd.AllConnected());
  std::this_thread::sleep_for(2s);
  const auto start = Clock::now();
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(300ms), 0) << "did not end within 300 ms";
  std::printf(
      "ended %lld ms after SIGTERM\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
}

TEST_F(WebLoadTest, AViewerThatStopsReadingIsDropped) {
  std::atomic<bool> stop{false};
  std::thread changes([&] { KeepChangingFrames(stop); });
  auto applet = StartApplet({});
  Connection stalled(kPort, 4096);
  ASSERT_TRUE(stalled.Send(kEventsRequest));
  // Its buffers fill within seconds; then the idle timeout (10 s) ends it.
  std::this_thread::sleep_for(25s);
  const bool closed = stalled.ReadToEnd(10s);
  stop = true;
  changes.join();
  EXPECT_TRUE(closed) << "still open after " << stalled.Received().size() << " bytes";
  Connection fresh(kPort);
  fresh.Send(kEventsRequest);
  EXPECT_TRUE(fresh.ReadUntil("data: ", 5s)) << "new viewers are still served";
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(2s), 0);
}

// The applet as an ordinary user: that user and root are served, another local user gets
// 403 for everything, and its presses change nothing.
TEST_F(WebLoadTest, TheAppletsUserAndRootAreServedAnotherLocalUserGets403) {
  const std::string user = "12345";
  auto applet = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", QVO_APPLET_PATH,
      "--lcd", "none", "--web", std::to_string(kPort)});
  ASSERT_EQ(applet->ReadLine(5s), "Web view: http://127.0.0.1:8715/");
  const std::string page = "GET / HTTP/1.1\r\nHost: 127.0.0.1:8715\r\nConnection: close\r\n\r\n";
  const std::string press =
      "POST /button/1 HTTP/1.1\r\nHost: 127.0.0.1:8715\r\nX-Qvo-Press: 1\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n";
  const struct {
    uint32_t owner;
    int page;
    int press;
  } cases[] = {{12345, 200, 204}, {0, 200, 204}, {23456, 403, 403}, {65534, 403, 403}};
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(webtest::Fetch(kPort, Origin{c.owner}, page)), c.page) << "user " << c.owner;
    EXPECT_EQ(StatusOf(webtest::Fetch(kPort, Origin{c.owner}, press)), c.press)
        << "user " << c.owner;
  }
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(2s), 0);
}

}  // namespace
}  // namespace qvo
