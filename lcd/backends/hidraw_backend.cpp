#include "lcd/backends/hidraw_backend.hpp"

#include <array>

#include "lcd/lcd_sdk.hpp"

namespace qvo {
namespace {

// The system's error numbers this backend acts on (the same on every Linux architecture).
constexpr int kNoSuchFile = 2;        // ENOENT: no LCD keyboard
constexpr int kIoError = 5;           // EIO: a read from a node whose device went away
constexpr int kPermission = 1;        // EPERM
constexpr int kAccess = 13;           // EACCES
constexpr int kNoSuchDevice = 19;     // ENODEV: a write to it
constexpr uint32_t kWriteFault = 29;  // ERROR_WRITE_FAULT
constexpr size_t kMostInputBytes = 64;

}  // namespace

std::string HidrawPermissionAdvice(const std::string& reason) {
  return reason +
         ". Let the logged-in user have the LCD: install the udev rule "
         "70-qvo-lcd-hidraw.rules (the package puts it in /usr/lib/udev/rules.d; see "
         "\"man qvo-lcd\"), then plug the keyboard in again or run "
         "\"sudo udevadm trigger\"";
}

uint32_t HidrawBackend::Start() { return EnsureOpen() ? kLcdSuccess : kLcdServerUnavailable; }

void HidrawBackend::Stop() { Close(); }

uint32_t HidrawBackend::OpenScreen(std::string_view) {
  return EnsureOpen() ? kLcdSuccess : kLcdNotConnected;
}

void HidrawBackend::CloseScreen() { Close(); }

uint32_t HidrawBackend::ShowFrame(const LcdBitmap& bitmap) {
  if (!EnsureOpen()) return kLcdNotConnected;
  LcdReport report;
  FillLcdReport(bitmap, report);
  if (written_ && *written_ == report) return kLcdSuccess;
  const Status status = node_->Write(report);
  if (!status.ok()) {
    if (Lost(status.error())) return kLcdNotConnected;
    written_.reset();
    return kWriteFault;
  }
  written_ = report;
  return kLcdSuccess;
}

// The kernel's driver has no screens to choose between.
uint32_t HidrawBackend::BringToFront() { return node_ ? kLcdSuccess : kLcdNotConnected; }

// A key report read replaces the held buttons; other reports leave them.
uint32_t HidrawBackend::ReadButtons(uint32_t& buttons) {
  if (node_) {
    std::array<uint8_t, kMostInputBytes> bytes{};
    Result<size_t> read = node_->ReadInput(bytes);
    if (!read.ok()) {
      Lost(read.error());
    } else if (*read > 0) {
      const auto held = SoftButtonsOfKeyReport(node_->Model(), std::span(bytes.data(), *read));
      if (held) heldButtons_ = *held;
    }
  }
  buttons = heldButtons_;
  return kLcdSuccess;
}

bool HidrawBackend::EnsureOpen() { return node_ || TryOpen(); }

// The first look is at once, the next ones a second apart.
bool HidrawBackend::TryOpen() {
  const int64_t now = settings_.now();
  if (lastAttempt_ && now - *lastAttempt_ < kLookAgainMs) return false;
  lastAttempt_ = now;
  Result<std::unique_ptr<HidrawLcdNode>> opened = settings_.open();
  if (!opened.ok()) {
    TellOnce(opened.error());
    return false;
  }
  node_ = std::move(*opened);
  lost_ = false;
  if (toldCode_) settings_.tellUser("shows pages on the LCD of " + node_->Path() + " again");
  toldCode_.reset();
  written_.reset();
  return true;
}

// No keyboard is no news; anything else is said once until the node opens. A keyboard just
// plugged in again has a node that udev may not yet have given the user: the first refusal
// after a loss says nothing.
void HidrawBackend::TellOnce(const Error& error) {
  if (error.code == kNoSuchFile || toldCode_ == error.code) return;
  if (lost_) {
    lost_ = false;
    return;
  }
  toldCode_ = error.code;
  const bool refused = error.code == kAccess || error.code == kPermission;
  settings_.tellUser(refused ? HidrawPermissionAdvice(error.message) : error.message);
}

// A keyboard gone closes its node; other failures leave it open.
bool HidrawBackend::Lost(const Error& error) {
  if (error.code != kNoSuchDevice && error.code != kIoError) return false;
  Close();
  lost_ = true;
  return true;
}

void HidrawBackend::Close() {
  node_.reset();
  written_.reset();
  heldButtons_ = 0;
}

}  // namespace qvo
