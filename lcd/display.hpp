#pragma once
#include <cstdint>

#include "lcd/lcd_bitmap.hpp"
#include "session/session_numbers.hpp"

namespace qvo {

// Anything that shows the applet's pages: it takes the finished frame of each pass and gives
// back the soft buttons pressed on it. It knows no clients, canvases or pages.
class Display {
 public:
  virtual ~Display() = default;
  // Every pass. A frame that holds no page is not shown. `sessions` is the pass's session
  // numbers when they are due (once a second, or when the shown client or the number of clients
  // changed), null otherwise; a display that does not show them ignores it. Returns the soft
  // buttons pressed since the last call (bit 0 = button 1 ... bit 3 = button 4).
  virtual uint32_t Show(const LcdBitmap& frame, const SessionView* sessions) = 0;
  // Once, after the last pass.
  virtual void ShutDown() {}
};

}  // namespace qvo
