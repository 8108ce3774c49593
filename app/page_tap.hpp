#pragma once
#include <cstdint>

#include "lcd/lcd_bitmap.hpp"
#include "session/session_numbers.hpp"

namespace qvo {

// A second display beside the LCD (the web view): it gets the frame the LCD gets, every pass,
// and gives back the soft buttons pressed on it (bit 0 = button 1 ... bit 3 = button 4).
class PageTap {
 public:
  virtual ~PageTap() = default;
  // A frame that holds no page is not to be shown.
  virtual void ShowFrame(const LcdBitmap& frame) = 0;
  // The session numbers of the pass, for a display that shows them beside the frame.
  virtual void ShowSessions(const SessionView& /*sessions*/) {}
  virtual uint32_t TakeButtons() = 0;
};

}  // namespace qvo
