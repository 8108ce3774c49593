#pragma once
#include <string>

#include "lcd/backends/lcd_backend.hpp"
#include "lcd/lcd_sdk.hpp"

namespace qvo {

// The SDK's rules on top of one backend: 1247 for a second init, 1062 for any call but
// de-init while not initialised, 87 for a handle it did not give out or that is closed;
// everything else is the backend's answer, passed back unchanged. It serves one connection
// with one screen, so their handles are fixed: the caller keeps them, the front only whether
// each is open.
class LcdSdkFront final : public LcdSdk {
 public:
  explicit LcdSdkFront(LcdBackend& backend) : backend_(backend) {}

  uint32_t lgLcdInit() override;
  uint32_t lgLcdDeInit() override;
  uint32_t lgLcdConnectA(lgLcdConnectContextA* context) override;
  uint32_t lgLcdDisconnect(int32_t connection) override;
  uint32_t lgLcdOpen(lgLcdOpenContext* context) override;
  uint32_t lgLcdClose(int32_t device) override;
  uint32_t lgLcdUpdateBitmap(int32_t device, const LcdBitmap* bitmap) override;
  uint32_t lgLcdSetAsLCDForegroundApp(int32_t device, int32_t foreground) override;
  uint32_t lgLcdReadSoftButtons(int32_t device, uint32_t* buttons) override;

 private:
  // 0 when a call on this device may go to the backend, else the SDK's error.
  uint32_t CheckDevice(int32_t device) const;
  void CloseOpenScreen();

  static constexpr int32_t kConnectionHandle = 1;
  static constexpr int32_t kDeviceHandle = 2;

  LcdBackend& backend_;
  bool initialised_ = false;
  std::string appName_;
  bool connected_ = false;
  bool screenOpen_ = false;
};

}  // namespace qvo
