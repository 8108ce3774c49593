// Draws both pages from arbitrary character records and names; any fault, or a pixel that is
// neither black nor white, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/lcd_frame.hpp"
#include "pages/stats_page.hpp"
#include "pages/status_page.hpp"

namespace {

using namespace qvo;

// Takes the next 4 bytes (fewer at the end) as a signed 32-bit value.
int32_t TakeInt(const uint8_t*& data, size_t& size) {
  // Starting from zero keeps the value defined when input runs short: with 2 bytes left only those
  // two are filled, and with none left the result is 0.
  uint32_t value = 0;
  const size_t take = size < 4 ? size : 4;
  std::memcpy(&value, data, take);
  data += take;
  size -= take;
  return static_cast<int32_t>(value);
}

CharacterStats StatsFrom(const uint8_t* data, size_t size) {
  CharacterStats stats;
  // The order fixes the input layout: nine fields of 4 bytes take bytes 0 to 35, so the name
  // starts at byte 36.
  int32_t* const fields[] = {&stats.level,       &stats.hp,       &stats.hpMax,
                             &stats.mp,          &stats.mpMax,    &stats.exp,
                             &stats.skillPoints, &stats.strength, &stats.intelligence};
  for (int32_t* field : fields) *field = TakeInt(data, size);
  // Only the level is narrowed, to 0..255 (-1 becomes 255); the other fields keep the full signed
  // range, negatives included.
  stats.level &= 0xFF;
  // TakeInt has moved data and size on, so this is the rest of the input: empty for 36 bytes or
  // fewer, possibly with NULs inside.
  stats.name.assign(reinterpret_cast<const char*>(data), size);
  return stats;
}

void CheckBlackAndWhite(const CanvasStore& canvases, CanvasHandle canvas) {
  LcdBitmap bitmap;
  if (CanvasToLcdBitmap(canvases, canvas, bitmap) != 43) std::abort();
  for (const uint8_t byte : bitmap.pixels) {
    if (byte != 0 && byte != 255) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const LevelTable levels = MakeLevelTable();
  static const FontHandle font = MakeFont("Small Fonts", 6);
  const CharacterStats stats = StatsFrom(data, size);
  // StatsFrom advanced its own copies, so data[0] is still the first input byte, shared with the
  // level. The result lies in 0..100: 255 gives 53.
  const int32_t client = size > 0 ? static_cast<int32_t>(data[0] % 101) : 1;
  Graphics graphics;
  const LocalTime time{23, 59, 59};
  const CanvasHandle statsCanvas = graphics.Canvases().CreateCanvas(160, 43, 8);
  DrawStatsPage(graphics, statsCanvas, {stats, client, levels, font, time});
  CheckBlackAndWhite(graphics.Canvases(), statsCanvas);
  const CanvasHandle statusCanvas = graphics.Canvases().CreateCanvas(160, 43, 8);
  DrawStatusPage(graphics, statusCanvas, {font, stats.name, stats.name});
  CheckBlackAndWhite(graphics.Canvases(), statusCanvas);
  return 0;
}
