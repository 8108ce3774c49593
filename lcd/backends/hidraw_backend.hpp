#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lcd/backends/hidraw_report.hpp"
#include "lcd/backends/lcd_backend.hpp"
#include "platform/clock.hpp"
#include "platform/hidraw_lcd.hpp"

namespace qvo {

// The LCD of a G15-class keyboard through its hidraw node, beside the kernel's own driver,
// which keeps the keyboard's keys and lights. A changed frame is one write of the LCD's report,
// an unchanged one writes nothing; the keys cost at most one read a pass, which never waits.
// When the keyboard goes away (unplugged, suspended, a G510 that changes its id for a headset)
// the node is closed and looked for again once a second; the frame is written again as soon as
// the keyboard is back.
struct HidrawSettings {
  std::function<Result<std::unique_ptr<HidrawLcdNode>>()> open;
  std::function<int64_t()> now = SteadyMilliseconds;
  std::function<void(const std::string&)> tellUser = [](const std::string&) {};
};

class HidrawBackend final : public LcdBackend {
 public:
  static constexpr int64_t kLookAgainMs = 1000;

  explicit HidrawBackend(HidrawSettings settings) : settings_(std::move(settings)) {}

  uint32_t Start() override;
  void Stop() override;
  uint32_t OpenScreen(std::string_view appName) override;
  void CloseScreen() override;
  uint32_t ShowFrame(const LcdBitmap& bitmap) override;
  uint32_t BringToFront() override;
  uint32_t ReadButtons(uint32_t& buttons) override;

 private:
  bool EnsureOpen();
  bool TryOpen();
  void TellOnce(const Error& error);
  void Close();
  bool Lost(const Error& error);

  HidrawSettings settings_;
  std::unique_ptr<HidrawLcdNode> node_;
  std::optional<int64_t> lastAttempt_;
  std::optional<LcdReport> written_;
  std::optional<int> toldCode_;
  bool lost_ = false;
  uint32_t heldButtons_ = 0;
};

// The advice for a node the user may not open: the udev rule, then a replug.
std::string HidrawPermissionAdvice(const std::string& reason);

}  // namespace qvo
