#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/web_view_process_linux.hpp"
#include "lcd/frame_exchange.hpp"
#include "web/view_channel_message.hpp"
#include "web/web_server.hpp"
#include "web/web_view.hpp"
#include "web/web_view_display.hpp"

namespace qvo {
namespace {

constexpr int kAnswerTimeoutMs = 5000;
// How soon a press made in the view reaches the applet at the latest.
constexpr int kPressIntervalMs = 50;
constexpr size_t kLargestAnswer = 512;
constexpr auto kEndTime = std::chrono::milliseconds(1000);

// A start-up step's answer from the view's process: the error number (0 for none), then the
// message.
bool SendAnswer(int channel, const Status& status) {
  const int32_t code = status.ok() ? 0 : status.error().code;
  std::string answer(reinterpret_cast<const char*>(&code), sizeof code);
  if (!status.ok()) answer += status.error().message.substr(0, kLargestAnswer - sizeof code);
  return send(channel, answer.data(), answer.size(), MSG_NOSIGNAL) >= 0;
}

Status ReceiveAnswer(int channel) {
  pollfd waiting{channel, POLLIN, 0};
  if (poll(&waiting, 1, kAnswerTimeoutMs) <= 0) return Error{1, "its process does not answer"};
  char answer[kLargestAnswer];
  const ssize_t got = recv(channel, answer, sizeof answer, 0);
  if (got < static_cast<ssize_t>(sizeof(int32_t))) return Error{1, "its process ended"};
  int32_t code = 0;
  std::memcpy(&code, answer, sizeof code);
  if (code == 0) return {};
  return Error{1, std::string(answer + sizeof code, static_cast<size_t>(got) - sizeof code)};
}

// A message from the applet into the exchange; false for one that is not well-formed.
bool TakeMessage(std::string_view message, FrameExchange& frames) {
  const std::optional<ViewMessage> kind = KindOf(message);
  if (kind == ViewMessage::kFrame) {
    const std::optional<ViewPixels> pixels = DecodeFrame(message);
    if (pixels) frames.Publish(*pixels);
    return pixels.has_value();
  }
  if (kind == ViewMessage::kSessions) {
    const std::optional<SessionView> sessions = DecodeSessions(message);
    if (sessions) frames.PublishSessions(*sessions);
    return sessions.has_value();
  }
  return false;
}

// The view's process, once it serves: frames and sessions in, presses out, until the applet
// closes its end or sends what it never would.
void RelayChannel(int channel, FrameExchange& frames) {
  std::vector<char> buffer(kLargestViewMessage + 1);
  uint32_t presses = 0;
  for (;;) {
    pollfd waiting{channel, POLLIN, 0};
    if (poll(&waiting, 1, kPressIntervalMs) < 0 && errno != EINTR) return;
    presses |= frames.TakeButtons();
    if (presses != 0) {
      const std::string message = EncodeButtons(presses);
      if (send(channel, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
        presses = 0;
      else if (errno != EAGAIN && errno != EWOULDBLOCK)
        return;
    }
    if ((waiting.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t got = recv(channel, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0 || static_cast<size_t>(got) > kLargestViewMessage) return;
    if (!TakeMessage(std::string_view(buffer.data(), static_cast<size_t>(got)), frames)) return;
  }
}

[[noreturn]] void BeTheView(const ViewProcessEnd& end, WebServer& server, FrameExchange& frames) {
  const Status confined = ConfineWebViewProcess(end, static_cast<int>(server.ListeningSocket()),
                                                kMostServerDescriptors + 16);
  if (!SendAnswer(end.channel, confined) || !confined.ok()) _exit(1);
  const Status serving = server.Serve();
  if (!SendAnswer(end.channel, serving) || !serving.ok()) _exit(1);
  RelayChannel(end.channel, frames);
  server.Stop();
  _exit(0);
}

// The applet's side: never blocks on the view. What could not be sent waits, the newest only,
// for a later pass.
class WebViewProcess final : public WebViewDisplay {
 public:
  WebViewProcess(const ViewProcessEnd& end, std::string url, Tell tell)
      : child_(end.other), channel_(end.channel), url_(std::move(url)), tell_(std::move(tell)) {}
  ~WebViewProcess() override { ShutDown(); }
  WebViewProcess(const WebViewProcess&) = delete;
  WebViewProcess& operator=(const WebViewProcess&) = delete;

  Status Start() {
    const Status ready = ReceiveAnswer(channel_);
    if (!ready.ok()) ShutDown();
    return ready;
  }
  Status Serve() override {
    const Status serving = ReceiveAnswer(channel_);
    if (!serving.ok()) ShutDown();
    return serving;
  }
  const std::string& Url() const override { return url_; }
  uint32_t Show(const LcdBitmap& frame, const SessionView* sessions) override;
  // Closing the channel ends the view's process, which bids its viewers farewell.
  void ShutDown() override;

 private:
  void Offer(const LcdBitmap& frame, const SessionView* sessions);
  void SendPending(std::string& message);
  uint32_t ReceivePresses();
  void Ended(const char* why);

  pid_t child_;
  int channel_;
  std::string url_;
  Tell tell_;
  bool failed_ = false;
  std::optional<ViewPixels> shownPixels_;
  std::string pendingFrame_;
  std::string pendingSessions_;
};

uint32_t WebViewProcess::Show(const LcdBitmap& frame, const SessionView* sessions) {
  if (channel_ < 0) return 0;
  Offer(frame, sessions);
  SendPending(pendingSessions_);
  SendPending(pendingFrame_);
  const uint32_t pressed = ReceivePresses();
  if (failed_) Ended("its process ended; the applet goes on without it");
  return failed_ ? 0 : pressed;
}

void WebViewProcess::Offer(const LcdBitmap& frame, const SessionView* sessions) {
  if (HoldsPage(frame) && shownPixels_ != frame.pixels) {
    shownPixels_ = frame.pixels;
    pendingFrame_ = EncodeFrame(frame.pixels);
  }
  if (sessions) pendingSessions_ = EncodeSessions(*sessions);
}

void WebViewProcess::SendPending(std::string& message) {
  if (message.empty() || failed_) return;
  if (send(channel_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
    message.clear();
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR) {
    failed_ = true;
  }
}

// What the view's process sends is read as untrusted too: anything but a press ends it.
uint32_t WebViewProcess::ReceivePresses() {
  uint32_t pressed = 0;
  while (!failed_) {
    char message[16];
    const ssize_t got = recv(channel_, message, sizeof message, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    const auto presses = got > 0 && static_cast<size_t>(got) <= sizeof message
                             ? DecodeButtons(std::string_view(message, static_cast<size_t>(got)))
                             : std::nullopt;
    if (!presses) failed_ = true;
    pressed |= presses.value_or(0);
  }
  return pressed;
}

void WebViewProcess::Ended(const char* why) {
  ShutDown();
  if (tell_) tell_(std::string("web view: ") + why);
}

// A process that does not end in time (or sent what it never would) is killed.
void WebViewProcess::ShutDown() {
  if (channel_ < 0) return;
  close(channel_);
  channel_ = -1;
  if (failed_) kill(child_, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + kEndTime;
  while (waitpid(child_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// The port is taken here, in the applet's process, so that a taken one stops the applet as
// before; the view's process then holds the only copy of the listening socket.
Result<std::unique_ptr<WebViewDisplay>> WebViewDisplay::Open(
    const std::optional<WebAddress>& address, Tell tell) {
  if (!address) return std::unique_ptr<WebViewDisplay>();
  auto frames = std::make_unique<FrameExchange>();
  Result<StartedView> started = OpenWebView(*address, *frames);
  if (!started.ok()) return Error{1, started.error().message};
  const Result<ViewProcessEnd> end = ForkWebViewProcess();
  if (!end.ok()) return Error{1, end.error().message};
  if (end.value().inView) BeTheView(end.value(), *started->server, *frames);
  started->server.reset();
  auto view = std::make_unique<WebViewProcess>(end.value(), started->url, std::move(tell));
  if (const Status ready = view->Start(); !ready.ok()) return Error{1, ready.error().message};
  return std::unique_ptr<WebViewDisplay>(std::move(view));
}

size_t WebViewDisplay::DescriptorsHeld(const std::optional<WebAddress>& address) {
  return address ? 1 : 0;
}

}  // namespace qvo
