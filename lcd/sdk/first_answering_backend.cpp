#include "lcd/sdk/first_answering_backend.hpp"

#include "lcd/sdk/lcd_sdk.hpp"

namespace qvo {

std::optional<size_t> FirstAnsweringBackend::StartFrom(size_t first) {
  for (size_t i = first; i < candidates_.size(); ++i) {
    if (candidates_[i]->Start() == kLcdSuccess) return i;
  }
  return std::nullopt;
}

uint32_t FirstAnsweringBackend::Start() {
  if (lastFailure_ && now_() - *lastFailure_ < retryGapMs_) return kLcdServerUnavailable;
  started_ = StartFrom(0);
  if (Active()) return kLcdSuccess;
  lastFailure_ = now_();
  return kLcdServerUnavailable;
}

// A manager that starts but cannot show the screen (the vendor's software without an LCD)
// gives way to the next one.
uint32_t FirstAnsweringBackend::OpenScreen(std::string_view appName) {
  uint32_t result = kLcdServerUnavailable;
  while (LcdBackend* backend = Active()) {
    result = backend->OpenScreen(appName);
    if (result == kLcdSuccess) return result;
    backend->Stop();
    started_ = StartFrom(*started_ + 1);
  }
  lastFailure_ = now_();
  return result;
}

void FirstAnsweringBackend::Stop() {
  if (LcdBackend* backend = Active()) backend->Stop();
  started_.reset();
}

void FirstAnsweringBackend::CloseScreen() {
  if (LcdBackend* backend = Active()) backend->CloseScreen();
}

uint32_t FirstAnsweringBackend::ShowFrame(const LcdBitmap& bitmap, uint32_t priority) {
  LcdBackend* backend = Active();
  return backend ? backend->ShowFrame(bitmap, priority) : kLcdServiceNotActive;
}

uint32_t FirstAnsweringBackend::BringToFront() {
  LcdBackend* backend = Active();
  return backend ? backend->BringToFront() : kLcdServiceNotActive;
}

uint32_t FirstAnsweringBackend::ReadButtons(uint32_t& buttons) {
  LcdBackend* backend = Active();
  return backend ? backend->ReadButtons(buttons) : kLcdServiceNotActive;
}

}  // namespace qvo
