#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {

// What a concrete LCD manager offers. The SDK front (LcdSdkFront) keeps the SDK's rules
// (second init, calls while not initialised, handles) so that a backend only moves frames.
class LcdBackend {
 public:
  virtual ~LcdBackend() = default;
  // Finds the LCD manager: 0, or 1722 when it is not there.
  virtual uint32_t Start() = 0;
  virtual void Stop() = 0;
  // Opens the applet's screen under the given name: 0 or an error code.
  virtual uint32_t OpenScreen(std::string_view appName) = 0;
  virtual void CloseScreen() = 0;
  virtual uint32_t ShowFrame(const LcdBitmap& bitmap) = 0;
  virtual uint32_t BringToFront() = 0;
  // Soft-button state, bit 0 = button 1 ... bit 3 = button 4. Must not block.
  virtual uint32_t ReadButtons(uint32_t& buttons) = 0;
};

}  // namespace qvo
