#include "lcd/lcd_connection.hpp"

namespace qvo {

LcdRefresh LcdConnection::RefreshLcd(CanvasHandle page) {
  const bool done = state_.lcdDevice == 0 ? Connect(page) : SendPage(page);
  return {done, ReadSoftButtons()};
}

LcdRefresh LcdConnection::ShutDownLcd() {
  const bool connected = state_.lcdDevice != 0;
  if (connected) {
    sdk_.lgLcdClose(state_.lcdDevice);
    sdk_.lgLcdDisconnect(state_.lcdConnection);
    sdk_.lgLcdDeInit();
    state_.lcdDevice = 0;
  }
  return {connected, ReadSoftButtons()};
}

// A connection is only asked to be in front after its first page went out.
bool LcdConnection::Connect(CanvasHandle page) {
  if (sdk_.lgLcdInit() != kLcdSuccess) return false;
  if (!OpenScreen()) return false;
  if (LcdUpdate(sdk_, canvases_, state_.lcdDevice, page, kLcdPriorityAlert, converted_) == kLcdSuccess) {
    sdk_.lgLcdSetAsLCDForegroundApp(state_.lcdDevice, 1);
  }
  return true;
}

// Connects and opens the screen; a failed step undoes the steps before it.
bool LcdConnection::OpenScreen() {
  lgLcdConnectContextA connect;
  connect.appFriendlyName = appName_.c_str();
  connect.isPersistent = 0;
  connect.isAutostartable = 1;
  if (sdk_.lgLcdConnectA(&connect) != kLcdSuccess) {
    sdk_.lgLcdDeInit();
    return false;
  }
  state_.lcdConnection = connect.connection;
  lgLcdOpenContext open;
  open.connection = state_.lcdConnection;
  open.index = 0;
  if (sdk_.lgLcdOpen(&open) != kLcdSuccess) {
    sdk_.lgLcdDisconnect(state_.lcdConnection);
    sdk_.lgLcdDeInit();
    return false;
  }
  state_.lcdDevice = open.device;
  return true;
}

// Later failures to send are left alone: the next page tries again.
bool LcdConnection::SendPage(CanvasHandle page) {
  if (!canvases_.IsCanvas(page)) return false;
  LcdUpdate(sdk_, canvases_, state_.lcdDevice, page, kLcdPriorityAlert, converted_);
  return true;
}

uint32_t LcdConnection::ReadSoftButtons() {
  uint32_t word = 0;
  sdk_.lgLcdReadSoftButtons(state_.lcdDevice, &word);
  return word;
}

uint32_t LcdUpdate(LcdSdk& sdk, const CanvasStore& canvases, int32_t device, CanvasHandle canvas,
                   uint32_t priority, ConvertedPage& converted) {
  if (!canvases.IsCanvas(canvas)) return kLcdInvalidParameter;
  if (converted.canvas != canvas) {
    converted.canvas = kNoCanvas;
    if (CanvasToLcdBitmap(canvases, canvas, converted.bitmap) == 0) return kLcdInvalidParameter;
    converted.canvas = canvas;
  }
  return sdk.lgLcdUpdateBitmap(device, &converted.bitmap, priority);
}

}  // namespace qvo
