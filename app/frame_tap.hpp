#pragma once
#include <cstdint>

#include "app/page_tap.hpp"
#include "web/frame_exchange.hpp"

namespace qvo {

// The web view as the loop's second display: each page drawn again, converted into LCD
// bytes and handed over; the presses collected by the view taken back.
class FrameTap final : public PageTap {
 public:
  FrameTap(PageDrawer& pages, CanvasStore& canvases, FrameExchange& frames)
      : pages_(pages), canvases_(canvases), frames_(frames) {}

  void ShowPage(PageMode mode) override;
  uint32_t TakeButtons() override { return frames_.TakeButtons(); }

 private:
  PageDrawer& pages_;
  CanvasStore& canvases_;
  FrameExchange& frames_;
};

}  // namespace qvo
