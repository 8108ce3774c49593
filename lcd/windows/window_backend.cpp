#include "lcd/windows/window_backend.hpp"

#include "lcd/lcd_sdk.hpp"

namespace qvo {

uint32_t WindowBackend::Start() { return kLcdSuccess; }

uint32_t WindowBackend::OpenScreen(std::string_view) {
  return window_.Open() ? kLcdSuccess : kLcdServerUnavailable;
}

uint32_t WindowBackend::ShowFrame(const LcdBitmap& bitmap) {
  if (frames_.Publish(bitmap.pixels)) window_.FrameChanged();
  return kLcdSuccess;
}

uint32_t WindowBackend::ReadButtons(uint32_t& buttons) {
  buttons = frames_.TakeButtons();
  return kLcdSuccess;
}

}  // namespace qvo
