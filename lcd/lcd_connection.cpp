#include "lcd/lcd_connection.hpp"

namespace qvo {

LcdRefresh LcdConnection::RefreshLcd(const LcdBitmap& frame) {
  const bool done = state_.lcdDevice == 0 ? Connect(frame) : SendFrame(frame);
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
bool LcdConnection::Connect(const LcdBitmap& frame) {
  if (sdk_.lgLcdInit() != kLcdSuccess) return false;
  if (!OpenScreen()) return false;
  if (LcdUpdate(sdk_, state_.lcdDevice, frame) == kLcdSuccess) {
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

// Later failures to send are left alone: the next frame tries again.
bool LcdConnection::SendFrame(const LcdBitmap& frame) {
  if (!HoldsPage(frame)) return false;
  LcdUpdate(sdk_, state_.lcdDevice, frame);
  return true;
}

uint32_t LcdConnection::ReadSoftButtons() {
  uint32_t word = 0;
  sdk_.lgLcdReadSoftButtons(state_.lcdDevice, &word);
  return word;
}

uint32_t LcdUpdate(LcdSdk& sdk, int32_t device, const LcdBitmap& frame) {
  if (!HoldsPage(frame)) return kLcdInvalidParameter;
  return sdk.lgLcdUpdateBitmap(device, &frame);
}

}  // namespace qvo
