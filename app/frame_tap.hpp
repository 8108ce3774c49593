#pragma once
#include <cstdint>

#include "app/page_tap.hpp"
#include "web/frame_exchange.hpp"

namespace qvo {

// The web view as the loop's second display: each page converted into LCD bytes and handed
// over; the presses collected by the view taken back.
class FrameTap final : public PageTap {
 public:
  FrameTap(const CanvasStore& canvases, FrameExchange& frames) : canvases_(canvases), frames_(frames) {}

  void ShowPage(CanvasHandle page) override;
  uint32_t TakeButtons() override { return frames_.TakeButtons(); }

 private:
  const CanvasStore& canvases_;
  FrameExchange& frames_;
  CanvasHandle published_ = kNoCanvas;  // a page handed over is finished: once is enough
};

}  // namespace qvo
