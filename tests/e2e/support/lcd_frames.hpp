#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "client/character_stats.hpp"
#include "lcd/lcd_bitmap.hpp"
#include "session/session_numbers.hpp"

namespace qvo::e2e {

using LcdFrame = std::array<uint8_t, kLcdPixelCount>;

// The frame a PGM file written by the file backend holds (LCD bytes, 255 = lit).
std::optional<LcdFrame> ReadPgmFrame(const std::string& path);

// What the fake client holds when given no options but its name.
CharacterStats FakeDefaults(const std::string& name);

// The frames the applet should send, drawn by the same code in this process.
LcdFrame ExpectedStatusFrame();
LcdFrame ExpectedStatsFrame(const CharacterStats& stats, int32_t currentClient);
LcdFrame ExpectedSessionFrame(const SessionNumbers& session);

// Equal but for the clock in the stats page's title row, which moves while tests run.
bool SameButClock(const LcdFrame& a, const LcdFrame& b);

// A frame as the LCD shows it: every byte of 128 or more lit (255), the rest dark (0).
LcdFrame AsLit(const LcdFrame& frame);

// '#' lit, '.' dark, 43 lines.
std::string FrameArt(const LcdFrame& frame);

// Polls the file until a frame satisfies the predicate; the last frame seen either way.
struct FrameWait {
  bool matched = false;
  std::optional<LcdFrame> last;
};
FrameWait WaitForFrame(const std::string& path, const std::function<bool(const LcdFrame&)>& wanted,
                       std::chrono::milliseconds timeout);

}  // namespace qvo::e2e
