#pragma once
#include <cstdint>

#include "render/canvas_store.hpp"

namespace qvo {

// A second display beside the LCD (the web view): it gets each finished page the loop shows
// and gives back the soft buttons pressed on it (bit 0 = button 1 ... bit 3 = button 4).
class PageTap {
 public:
  virtual ~PageTap() = default;
  virtual void ShowPage(CanvasHandle page) = 0;
  virtual uint32_t TakeButtons() = 0;
};

}  // namespace qvo
