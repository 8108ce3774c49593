#pragma once
#include <cstdint>

#include "app/page_tap.hpp"
#include "web/frame_exchange.hpp"

namespace qvo {

// The web view as the loop's second display: each frame and the pass's sessions handed over;
// the presses collected by the view taken back.
class FrameTap final : public PageTap {
 public:
  explicit FrameTap(FrameExchange& frames) : frames_(frames) {}

  void ShowFrame(const LcdBitmap& frame) override;
  void ShowSessions(const SessionView& sessions) override { frames_.PublishSessions(sessions); }
  uint32_t TakeButtons() override { return frames_.TakeButtons(); }

 private:
  FrameExchange& frames_;
};

}  // namespace qvo
