#pragma once
#include <cstdint>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {

// Result codes of the LCD SDK (Windows error codes).
enum LcdResult : uint32_t {
  kLcdSuccess = 0,
  kLcdInvalidParameter = 87,      // ERROR_INVALID_PARAMETER
  kLcdServiceNotActive = 1062,    // ERROR_SERVICE_NOT_ACTIVE
  kLcdNotConnected = 1167,        // ERROR_DEVICE_NOT_CONNECTED
  kLcdAlreadyInitialized = 1247,  // ERROR_ALREADY_INITIALIZED
  kLcdServerUnavailable = 1722,   // RPC_S_SERVER_UNAVAILABLE
};

struct lgLcdConfigureContext {
  void* configCallback = nullptr;
  void* configContext = nullptr;
};

struct lgLcdSoftbuttonsChangedContext {
  void* softbuttonsChangedCallback = nullptr;
  void* softbuttonsChangedContext = nullptr;
};

struct lgLcdConnectContextA {
  const char* appFriendlyName = nullptr;
  int32_t isPersistent = 0;
  int32_t isAutostartable = 0;
  lgLcdConfigureContext onConfigure;
  int32_t connection = 0;
};

struct lgLcdOpenContext {
  int32_t connection = 0;
  int32_t index = 0;
  lgLcdSoftbuttonsChangedContext onSoftbuttonsChanged;
  int32_t device = 0;
};

// The nine calls the applet makes of the LCD SDK. Soft-button word: bit 0 = button 1 ...
// bit 3 = button 4.
class LcdSdk {
 public:
  virtual ~LcdSdk() = default;
  virtual uint32_t lgLcdInit() = 0;
  virtual uint32_t lgLcdDeInit() = 0;
  virtual uint32_t lgLcdConnectA(lgLcdConnectContextA* context) = 0;
  virtual uint32_t lgLcdDisconnect(int32_t connection) = 0;
  virtual uint32_t lgLcdOpen(lgLcdOpenContext* context) = 0;
  virtual uint32_t lgLcdClose(int32_t device) = 0;
  virtual uint32_t lgLcdUpdateBitmap(int32_t device, const LcdBitmap* bitmap) = 0;
  virtual uint32_t lgLcdSetAsLCDForegroundApp(int32_t device, int32_t foreground) = 0;
  virtual uint32_t lgLcdReadSoftButtons(int32_t device, uint32_t* buttons) = 0;
};

}  // namespace qvo
