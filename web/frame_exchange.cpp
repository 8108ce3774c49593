#include "web/frame_exchange.hpp"

namespace qvo {

void FrameExchange::Publish(const LcdPixels& pixels) {
  {
    std::lock_guard lock(mutex_);
    if (number_ != 0 && pixels == pixels_) return;
    pixels_ = pixels;
    ++number_;
  }
  changed_.notify_all();
}

void FrameExchange::PressButton(int button) {
  if (button < 1 || button > 4) return;
  buttons_.fetch_or(1u << (button - 1));
}

uint64_t FrameExchange::CopyFrame(LcdPixels& out) const {
  std::lock_guard lock(mutex_);
  out = pixels_;
  return number_;
}

uint64_t FrameExchange::FrameNumber() const {
  std::lock_guard lock(mutex_);
  return number_;
}

void FrameExchange::WaitForNewer(uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return number_ != seen || interrupted_; });
}

void FrameExchange::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  changed_.notify_all();
}

}  // namespace qvo
