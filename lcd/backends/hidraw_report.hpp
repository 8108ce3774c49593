#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "lcd/lcd_bitmap.hpp"
#include "platform/lcd_keyboard.hpp"

namespace qvo {

// The G15-class LCD's output report as the keyboard takes it through hidraw: report id 3,
// 31 bytes of zero, then 6 bands of 8 rows, each 160 bytes, one a column; pixel (x, y) is bit
// y % 8 of byte 32 + (y / 8) * 160 + x, the least significant bit on top, a set bit dark. The
// last band holds rows 40-42 and five rows that do not exist.
inline constexpr size_t kLcdReportBytes = 992;
inline constexpr uint8_t kLcdReportId = 3;
inline constexpr size_t kLcdReportHeaderBytes = 32;
using LcdReport = std::array<uint8_t, kLcdReportBytes>;

void FillLcdReport(const LcdBitmap& bitmap, LcdReport& report);

// The soft buttons (bit 0 = button 1 ... bit 3 = button 4) held in an input report read from
// the keyboard's node: the four keys under the LCD, left to right (the round key left of them
// stays unused, as the daemon keeps its L1). Nothing when the report is no key report of that
// model (the node also carries the keyboard's other reports).
std::optional<uint32_t> SoftButtonsOfKeyReport(LcdKeyboardModel model,
                                               std::span<const uint8_t> report);

}  // namespace qvo
