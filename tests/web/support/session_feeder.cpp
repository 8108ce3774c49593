// Drives the web view as the applet's loop does, through the tap, with made-up sessions, for
// the browser test: a frame and the sessions of two clients each pass, the view's presses
// taken back. Usage: session_feeder PORT
// Reads commands from standard input, one a line, and answers "done" after each:
//   play N         N seconds of play for both clients, one pass a second
//   rename I NAME  another character on client I (a new session)
// Prints "pressed B" for every soft button pressed in the view.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "app/frame_tap.hpp"
#include "web/web_view.hpp"

namespace qvo {
namespace {

constexpr int kExpPerSecond = 50;
constexpr int kExpPerLevel = 1000;

struct FakeSession {
  int32_t pid;
  std::string name;  // Windows-1252
  int64_t seconds = 0;
};

SessionNumbers NumbersOf(const FakeSession& s, int rank) {
  SessionNumbers n;
  n.pid = s.pid;
  n.name = s.name;
  n.playMilliseconds = s.seconds * 1000;
  n.expGained = s.seconds * kExpPerSecond * rank;
  n.expLost = s.seconds >= 20 ? 120 : 0;
  n.levelsGained = static_cast<int32_t>(n.expGained / kExpPerLevel);
  n.level = 7 + n.levelsGained;
  n.exp = static_cast<int32_t>(n.expGained % kExpPerLevel);
  n.hpMax = 200;
  n.hp = static_cast<int32_t>(100 + 90 * std::sin(static_cast<double>(s.seconds) / 4));
  n.mpMax = 80;
  n.mp = static_cast<int32_t>(40 + 35 * std::cos(static_cast<double>(s.seconds) / 3));
  if (s.seconds > 0) {
    n.expPerHourSession = static_cast<double>(n.expGained) * 3600 / static_cast<double>(s.seconds);
    n.expPerHourRecent = kExpPerSecond * rank * 3600.0;
    n.secondsToNextLevel = (kExpPerLevel - n.exp) / (kExpPerSecond * rank);
  }
  return n;
}

class Feeder {
 public:
  explicit Feeder(FrameExchange& frames) : tap_(frames) {}

  void Publish() {
    SessionView view{{NumbersOf(clients_[0], 1), NumbersOf(clients_[1], 2)}, shown_};
    tap_.ShowSessions(view);
    LcdBitmap frame;
    frame.format = kLcdBitmapFormat160x43x1;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
      frame.pixels[i] = (i / 160 + i % 160 + shown_ * 3 + page_) % 5 == 0 ? 255 : 0;
    }
    tap_.ShowFrame(frame);
  }

  // Buttons 1 and 2 step between the clients, 3 switches the page, as the loop does.
  void TakePresses() {
    const uint32_t buttons = tap_.TakeButtons();
    for (int b = 0; b < 4; ++b) {
      if ((buttons & (1u << b)) == 0) continue;
      std::cout << "pressed " << b + 1 << std::endl;
      if (b == 0 || b == 1) shown_ = 1 - shown_;
      if (b == 2) page_ = 1 - page_;
    }
    if (buttons != 0) Publish();
  }

  void Command(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "play") {
      int seconds = 0;
      words >> seconds;
      Play(seconds);
    } else if (verb == "rename") {
      size_t index = 0;
      std::string name;
      words >> index >> name;
      clients_.at(index % 2) = {clients_.at(index % 2).pid, name};
      Publish();
    }
    std::cout << "done" << std::endl;
  }

 private:
  void Play(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      for (FakeSession& client : clients_) ++client.seconds;
      Publish();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the view takes each pass
    }
  }

  FrameTap tap_;
  std::array<FakeSession, 2> clients_{{{101, "Aldaricus"}, {102, "Brim\"\\w\xFCn"}}};
  size_t shown_ = 0;
  int page_ = 0;
};

}  // namespace
}  // namespace qvo

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  qvo::FrameExchange frames;
  const auto port = static_cast<uint16_t>(std::stoi(argv[1]));
  qvo::Result<qvo::StartedView> opened = qvo::OpenWebView({"127.0.0.1", port}, frames);
  const qvo::Status served = opened.ok() ? opened->server->Serve() : qvo::Status(opened.error());
  if (!served.ok()) {
    std::cerr << served.error().message << '\n';
    return 1;
  }
  const qvo::StartedView& view = *opened;
  qvo::Feeder feeder(frames);
  feeder.Publish();
  std::cout << "Web view: " << view.url << std::endl;
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 50) > 0) {
      std::string line;
      if (!std::getline(std::cin, line)) break;
      feeder.Command(line);
    }
    feeder.TakePresses();
  }
  view.server->Stop();
  return 0;
}
