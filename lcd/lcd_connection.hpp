#pragma once
#include <cstdint>
#include <string>

#include "lcd/display.hpp"
#include "lcd/lcd_bitmap.hpp"
#include "lcd/lcd_sdk.hpp"

namespace qvo {

// The SDK's handles of an open screen; a device of 0 means not connected.
struct LcdState {
  int32_t lcdDevice = 0;
  int32_t lcdConnection = 0;
};

// What one call did: whether it got as far as sending (or shutting down), and the
// soft-button word read at its end (0 when none could be read).
struct LcdRefresh {
  bool done = false;
  uint32_t buttons = 0;
};

// The only caller of the LCD SDK. Connects when it is not connected, sends the finished frame
// it is given, shuts down when asked, and reports the soft buttons after every call. It knows
// nothing of what the pages show, nor how they are drawn. As the loop's display it shows no
// session numbers.
class LcdConnection final : public Display {
 public:
  LcdConnection(LcdSdk& sdk, std::string appName) : sdk_(sdk), appName_(std::move(appName)) {}

  uint32_t Show(const LcdBitmap& frame, const SessionView*) override {
    return RefreshLcd(frame).buttons;
  }
  void ShutDown() override { ShutDownLcd(); }

  LcdRefresh RefreshLcd(const LcdBitmap& frame);
  LcdRefresh ShutDownLcd();

 private:
  bool Connect(const LcdBitmap& frame);
  bool OpenScreen();
  bool SendFrame(const LcdBitmap& frame);
  uint32_t ReadSoftButtons();

  LcdSdk& sdk_;
  std::string appName_;
  LcdState state_;
};

// Sends the frame: 87 without calling the SDK when it holds no page, else the SDK's result
// unchanged.
uint32_t LcdUpdate(LcdSdk& sdk, int32_t device, const LcdBitmap& frame);

}  // namespace qvo
