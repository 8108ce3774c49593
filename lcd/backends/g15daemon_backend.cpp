#include "lcd/backends/g15daemon_backend.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "lcd/lcd_sdk.hpp"

namespace qvo {
namespace {

constexpr int kTimeoutMs = 200;
constexpr int kReconnectIntervalMs = 1000;
constexpr char kHello[] = "G15 daemon HELLO";
constexpr size_t kHelloBytes = sizeof kHello - 1;
constexpr char kPixelBufferScreen[] = "GBUF";
constexpr int kDaemonL2Bit = 23;

}  // namespace

uint32_t SoftButtonsOfDaemonKeys(uint64_t keys) {
  return static_cast<uint32_t>((keys >> kDaemonL2Bit) & 0xF);
}

G15DaemonBackend::G15DaemonBackend(G15DaemonSettings settings) : settings_(std::move(settings)) {}

uint32_t G15DaemonBackend::Start() { return TryConnect() ? kLcdSuccess : kLcdServerUnavailable; }

void G15DaemonBackend::Stop() { Drop(); }

uint32_t G15DaemonBackend::OpenScreen(std::string_view) {
  return EnsureConnected() ? kLcdSuccess : kLcdNotConnected;
}

void G15DaemonBackend::CloseScreen() { Drop(); }

uint32_t G15DaemonBackend::ShowFrame(const LcdBitmap& bitmap) {
  if (!EnsureConnected()) return kLcdNotConnected;
  std::array<unsigned char, kLcdPixelCount> frame;
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = bitmap.pixels[i] >= 128 ? 1 : 0;
  if (socket_->SendAll(frame.data(), frame.size(), kTimeoutMs) == SocketStatus::kOk)
    return kLcdSuccess;
  Drop();
  return kLcdNotConnected;
}

// A new connection is the daemon's foreground screen already, and its priority command
// toggles, so there is nothing to send here; AskAboutFront takes the front back when a screen
// the daemon registered just after it took it.
uint32_t G15DaemonBackend::BringToFront() {
  return socket_ && socket_->IsOpen() ? kLcdSuccess : kLcdNotConnected;
}

uint32_t G15DaemonBackend::ReadButtons(uint32_t& buttons) {
  if (socket_ && socket_->IsOpen()) {
    TakeFrontAnswer();
    DrainKeyBytes();
  }
  if (socket_ && socket_->IsOpen()) AskAboutFront();
  // A press released before this read still counts once.
  buttons = heldButtons_ | pressedSinceRead_;
  pressedSinceRead_ = 0;
  return kLcdSuccess;
}

// A daemon sends a word per key change; more than a few kilobytes a pass is a peer flooding
// the socket, whose rest waits for the next pass.
void G15DaemonBackend::DrainKeyBytes() {
  std::array<unsigned char, 256> bytes;
  for (size_t taken = 0; taken < kMostKeyBytesPerRead;) {
    size_t received = 0;
    const size_t room = std::min(bytes.size(), kMostKeyBytesPerRead - taken);
    const SocketStatus status = socket_->ReceiveAvailable(bytes.data(), room, received);
    if (status == SocketStatus::kTimeout) return;
    if (status != SocketStatus::kOk) {
      Drop();
      return;
    }
    TakeKeyBytes(bytes.data(), received);
    taken += received;
  }
}

// Questions and answers are single out-of-band bytes; one is in flight at a time, since a
// second urgent byte would replace the first. The answer is taken before the key words: an
// in-band read that passes the urgent byte discards it.
void G15DaemonBackend::TakeFrontAnswer() {
  char answer = 0;
  if (front_.AwaitsAnswer() && socket_->ReceiveUrgent(answer) == SocketStatus::kOk) {
    front_.TakeAnswer(answer);
  }
}

void G15DaemonBackend::AskAboutFront() {
  const char command = front_.Next(SteadyMilliseconds());
  if (command != 0 && socket_->SendUrgent(command) == SocketStatus::kClosed) Drop();
}

void G15DaemonBackend::TakeKeyBytes(const unsigned char* bytes, size_t count) {
  pendingKeyBytes_.insert(pendingKeyBytes_.end(), bytes, bytes + count);
  const size_t wordBytes = settings_.keyWordBytes;
  size_t offset = 0;
  for (; offset + wordBytes <= pendingKeyBytes_.size(); offset += wordBytes) {
    uint64_t keys = 0;
    for (size_t i = 0; i < wordBytes; ++i) {
      keys |= static_cast<uint64_t>(pendingKeyBytes_[offset + i]) << (8 * i);
    }
    heldButtons_ = SoftButtonsOfDaemonKeys(keys);
    pressedSinceRead_ |= heldButtons_;
  }
  pendingKeyBytes_.erase(pendingKeyBytes_.begin(),
                         pendingKeyBytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Whose the listener is, is asked before anything is sent, even the screen request.
bool G15DaemonBackend::Handshake() {
  Drop();
  socket_ = settings_.makeSocket();
  char hello[kHelloBytes];
  const bool ok = socket_->Connect(settings_.port, kTimeoutMs) == SocketStatus::kOk &&
                  PeerMayListen() &&
                  socket_->ReceiveExact(hello, kHelloBytes, kTimeoutMs) == SocketStatus::kOk &&
                  std::memcmp(hello, kHello, kHelloBytes) == 0 &&
                  socket_->SendAll(kPixelBufferScreen, 4, kTimeoutMs) == SocketStatus::kOk;
  if (!ok) {
    Drop();
    return false;
  }
  front_.Connected(SteadyMilliseconds());
  return true;
}

bool G15DaemonBackend::PeerMayListen() {
  const PeerOwnerCheck check = socket_->CheckPeerOwner();
  if (check.trusted) {
    refusalTold_ = false;
    return true;
  }
  if (!refusalTold_) {
    settings_.tellUser("not showing pages on the LCD daemon's port: " + check.reason +
                       ". A stranger could read the character's values there.");
    refusalTold_ = true;
  }
  return false;
}

// The first connection waits its turn as a reconnection does: a listener that never greets
// costs its timeout at most once a second.
bool G15DaemonBackend::TryConnect() {
  const int64_t now = SteadyMilliseconds();
  if (attempted_ && now - lastAttempt_ < kReconnectIntervalMs) return false;
  attempted_ = true;
  lastAttempt_ = now;
  return Handshake();
}

bool G15DaemonBackend::EnsureConnected() {
  if (socket_ && socket_->IsOpen()) return true;
  return TryConnect();
}

void G15DaemonBackend::Drop() {
  if (socket_) socket_->Close();
  socket_.reset();
  pendingKeyBytes_.clear();
  heldButtons_ = 0;
}

}  // namespace qvo
