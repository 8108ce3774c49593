#include "lcd/lcd_sdk_front.hpp"

namespace qvo {

uint32_t LcdSdkFront::lgLcdInit() {
  if (initialised_) return kLcdAlreadyInitialized;
  const uint32_t result = backend_.Start();
  if (result != kLcdSuccess) return result;
  initialised_ = true;
  return kLcdSuccess;
}

uint32_t LcdSdkFront::lgLcdDeInit() {
  if (!initialised_) return kLcdSuccess;
  CloseOpenScreen();
  connected_ = false;
  backend_.Stop();
  initialised_ = false;
  return kLcdSuccess;
}

uint32_t LcdSdkFront::lgLcdConnectA(lgLcdConnectContextA* context) {
  if (!initialised_) return kLcdServiceNotActive;
  if (!context || !context->appFriendlyName) return kLcdInvalidParameter;
  appName_ = context->appFriendlyName;
  connected_ = true;
  context->connection = kConnectionHandle;
  return kLcdSuccess;
}

uint32_t LcdSdkFront::lgLcdDisconnect(int32_t connection) {
  if (!initialised_) return kLcdServiceNotActive;
  if (!connected_ || connection != kConnectionHandle) return kLcdInvalidParameter;
  CloseOpenScreen();
  connected_ = false;
  return kLcdSuccess;
}

uint32_t LcdSdkFront::lgLcdOpen(lgLcdOpenContext* context) {
  if (!initialised_) return kLcdServiceNotActive;
  if (!context || !connected_ || context->connection != kConnectionHandle || context->index != 0) {
    return kLcdInvalidParameter;
  }
  CloseOpenScreen();
  const uint32_t result = backend_.OpenScreen(appName_);
  if (result != kLcdSuccess) return result;
  screenOpen_ = true;
  context->device = kDeviceHandle;
  return kLcdSuccess;
}

uint32_t LcdSdkFront::lgLcdClose(int32_t device) {
  if (const uint32_t error = CheckDevice(device)) return error;
  CloseOpenScreen();
  return kLcdSuccess;
}

uint32_t LcdSdkFront::lgLcdUpdateBitmap(int32_t device, const LcdBitmap* bitmap) {
  if (const uint32_t error = CheckDevice(device)) return error;
  if (!bitmap || bitmap->format != kLcdBitmapFormat160x43x1) return kLcdInvalidParameter;
  return backend_.ShowFrame(*bitmap);
}

uint32_t LcdSdkFront::lgLcdSetAsLCDForegroundApp(int32_t device, int32_t foreground) {
  if (const uint32_t error = CheckDevice(device)) return error;
  return foreground ? backend_.BringToFront() : kLcdSuccess;
}

uint32_t LcdSdkFront::lgLcdReadSoftButtons(int32_t device, uint32_t* buttons) {
  if (const uint32_t error = CheckDevice(device)) return error;
  if (!buttons) return kLcdInvalidParameter;
  // The caller's word changes only on success, whatever a failing backend wrote.
  uint32_t read = 0;
  const uint32_t result = backend_.ReadButtons(read);
  if (result == kLcdSuccess) *buttons = read;
  return result;
}

uint32_t LcdSdkFront::CheckDevice(int32_t device) const {
  if (!initialised_) return kLcdServiceNotActive;
  if (!screenOpen_ || device != kDeviceHandle) return kLcdInvalidParameter;
  return kLcdSuccess;
}

void LcdSdkFront::CloseOpenScreen() {
  if (!screenOpen_) return;
  backend_.CloseScreen();
  screenOpen_ = false;
}

}  // namespace qvo
