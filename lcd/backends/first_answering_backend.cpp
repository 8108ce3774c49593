#include "lcd/backends/first_answering_backend.hpp"

#include "lcd/lcd_sdk.hpp"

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
  appName_ = appName;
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

uint32_t FirstAnsweringBackend::ShowFrame(const LcdBitmap& bitmap) {
  LcdBackend* backend = Active();
  if (!backend) return kLcdServiceNotActive;
  const uint32_t result = backend->ShowFrame(bitmap);
  if (result != kLcdNotConnected || !TakeEarlierManager()) return result;
  return Active()->ShowFrame(bitmap);
}

// The manager in use has lost its device: one before it that starts and opens the screen now
// takes over.
bool FirstAnsweringBackend::TakeEarlierManager() {
  if (lastEarlierLook_ && now_() - *lastEarlierLook_ < retryGapMs_) return false;
  lastEarlierLook_ = now_();
  for (size_t i = 0; i < *started_; ++i) {
    if (candidates_[i]->Start() != kLcdSuccess) continue;
    if (candidates_[i]->OpenScreen(appName_) != kLcdSuccess) {
      candidates_[i]->Stop();
      continue;
    }
    candidates_[*started_]->CloseScreen();
    candidates_[*started_]->Stop();
    started_ = i;
    return true;
  }
  return false;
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
