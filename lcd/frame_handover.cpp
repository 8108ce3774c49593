#include "lcd/frame_handover.hpp"

namespace qvo {

bool FrameHandover::Offer(const Pixels& pixels) {
  const std::lock_guard lock(mutex_);
  if (pixels_ && *pixels_ == pixels) return false;
  pixels_ = pixels;
  return true;
}

uint32_t FrameHandover::TakeButtons() {
  const std::lock_guard lock(mutex_);
  const uint32_t pressed = buttons_;
  buttons_ = 0;
  return pressed;
}

std::optional<FrameHandover::Pixels> FrameHandover::Copy() const {
  const std::lock_guard lock(mutex_);
  return pixels_;
}

void FrameHandover::Press(int button) {
  if (button < 1 || button > 4) return;
  const std::lock_guard lock(mutex_);
  buttons_ |= 1u << (button - 1);
}

}  // namespace qvo
