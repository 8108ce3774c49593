#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {

// The hand-over between the loop and a display on a thread of its own (the LCD window): the
// newest frame one way, the soft buttons pressed on the display the other. Each lock is held
// for one frame copy at most, so the display cannot slow the loop down.
class FrameHandover {
 public:
  using Pixels = std::array<uint8_t, kLcdPixelCount>;

  // Loop side: keeps the frame; true when it differs from the one kept before (the display
  // must draw it), false for the same frame again.
  bool Offer(const Pixels& pixels);
  // Loop side: the buttons pressed since the last call (bit 0 = button 1), each once, even
  // when it was let go again before the call.
  uint32_t TakeButtons();

  // Display side: the newest frame, none before the first offer.
  std::optional<Pixels> Copy() const;
  // Display side: soft button 1 to 4; any other number is ignored.
  void Press(int button);

 private:
  mutable std::mutex mutex_;
  std::optional<Pixels> pixels_;
  uint32_t buttons_ = 0;
};

}  // namespace qvo
