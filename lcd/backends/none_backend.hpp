#pragma once
#include "lcd/backends/lcd_backend.hpp"
#include "lcd/lcd_sdk.hpp"

namespace qvo {

// No LCD manager: every start is refused, so the applet keeps running without a display.
class NoneBackend final : public LcdBackend {
 public:
  uint32_t Start() override { return kLcdServerUnavailable; }
  void Stop() override {}
  uint32_t OpenScreen(std::string_view) override { return kLcdServerUnavailable; }
  void CloseScreen() override {}
  uint32_t ShowFrame(const LcdBitmap&) override { return kLcdServiceNotActive; }
  uint32_t BringToFront() override { return kLcdServiceNotActive; }
  uint32_t ReadButtons(uint32_t&) override { return kLcdServiceNotActive; }
};

}  // namespace qvo
