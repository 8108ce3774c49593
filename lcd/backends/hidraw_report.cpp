#include "lcd/backends/hidraw_report.hpp"

namespace qvo {
namespace {

constexpr int kBandRows = 8;

// Where each model's four keys under the LCD sit in its key report (Linux's hid-lg-g15):
// report id, report size, and per key a byte and a bit mask.
struct KeyBit {
  uint8_t byte;
  uint8_t mask;
};
struct KeyReportLayout {
  LcdKeyboardModel model;
  uint8_t reportId;
  size_t size;
  KeyBit keys[4];
};
constexpr KeyReportLayout kLayouts[] = {
    {LcdKeyboardModel::kG15, 2, 9, {{2, 0x80}, {3, 0x80}, {4, 0x80}, {5, 0x80}}},
    {LcdKeyboardModel::kG15v2, 2, 5, {{2, 0x02}, {2, 0x04}, {2, 0x08}, {2, 0x10}}},
    {LcdKeyboardModel::kG510, 3, 5, {{4, 0x02}, {4, 0x04}, {4, 0x08}, {4, 0x10}}},
};

}  // namespace

void FillLcdReport(const LcdBitmap& bitmap, LcdReport& report) {
  report.fill(0);
  report[0] = kLcdReportId;
  for (int y = 0; y < kLcdHeight; ++y) {
    const uint8_t bit = static_cast<uint8_t>(1u << (y % kBandRows));
    uint8_t* band = report.data() + kLcdReportHeaderBytes + (y / kBandRows) * kLcdWidth;
    const uint8_t* row = bitmap.pixels.data() + y * kLcdWidth;
    for (int x = 0; x < kLcdWidth; ++x) {
      if (row[x] >= 128) band[x] |= bit;
    }
  }
}

std::optional<uint32_t> SoftButtonsOfKeyReport(LcdKeyboardModel model,
                                               std::span<const uint8_t> report) {
  for (const KeyReportLayout& layout : kLayouts) {
    if (layout.model != model) continue;
    if (report.size() != layout.size || report[0] != layout.reportId) return {};
    uint32_t buttons = 0;
    for (size_t key = 0; key < 4; ++key) {
      if (report[layout.keys[key].byte] & layout.keys[key].mask) buttons |= 1u << key;
    }
    return buttons;
  }
  return {};
}

}  // namespace qvo
