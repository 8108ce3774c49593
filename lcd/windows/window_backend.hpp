#pragma once
#include "lcd/frame_exchange.hpp"
#include "lcd/backends/lcd_backend.hpp"
#include "lcd/windows/lcd_window.hpp"

namespace qvo {

// The LCD shown in a window of its own, "LCD-Display Simulation", for players without a
// G15-class keyboard: the screen is the window, its buttons 1-4 and the keys 1-4 are the
// soft buttons, and closing it ends the applet.
class WindowBackend final : public LcdBackend {
 public:
  uint32_t Start() override;
  void Stop() override {}
  // Shows the window; 1722 when it cannot be made (no desktop).
  uint32_t OpenScreen(std::string_view appName) override;
  void CloseScreen() override { window_.Close(); }
  // Only a changed frame wakes the window.
  uint32_t ShowFrame(const LcdBitmap& bitmap) override;
  uint32_t BringToFront() override { return 0; }
  uint32_t ReadButtons(uint32_t& buttons) override;

 private:
  FrameExchange frames_;
  LcdWindow window_{frames_};
};

}  // namespace qvo
