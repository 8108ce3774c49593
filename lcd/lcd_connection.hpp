#pragma once
#include <cstdint>
#include <string>

#include "lcd/lcd_bitmap.hpp"
#include "lcd/sdk/lcd_sdk.hpp"
#include "render/canvas_store.hpp"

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

// The LCD bytes of the page last converted. A page handed over is finished and a canvas handle
// is never reused, so the same handle again means the same pixels.
struct ConvertedPage {
  CanvasHandle canvas = kNoCanvas;
  LcdBitmap bitmap;
};

// The only caller of the LCD SDK. Connects when it is not connected, sends the finished page
// it is given (converting it only when it is not the page converted last), shuts down when
// asked, and reports the soft buttons after every call. It knows nothing of what the pages
// show.
class LcdConnection {
 public:
  LcdConnection(LcdSdk& sdk, const CanvasStore& canvases, std::string appName)
      : sdk_(sdk), canvases_(canvases), appName_(std::move(appName)) {}

  LcdRefresh RefreshLcd(CanvasHandle page);
  LcdRefresh ShutDownLcd();
  const LcdState& State() const { return state_; }

 private:
  bool Connect(CanvasHandle page);
  bool OpenScreen();
  bool SendPage(CanvasHandle page);
  uint32_t ReadSoftButtons();

  LcdSdk& sdk_;
  const CanvasStore& canvases_;
  std::string appName_;
  LcdState state_;
  ConvertedPage converted_;
};

// Converts the canvas (unless converted holds it already) and sends it: 87 without calling the
// SDK when the handle names no canvas or the canvas cannot be converted, else the SDK's result
// unchanged.
uint32_t LcdUpdate(LcdSdk& sdk, const CanvasStore& canvases, int32_t device, CanvasHandle canvas,
                   uint32_t priority, ConvertedPage& converted);

}  // namespace qvo
