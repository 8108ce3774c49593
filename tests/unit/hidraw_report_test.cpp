/*
 * Checks the byte formats on both sides of the hidraw node and how the right node is recognised.
 * FillLcdReport turns a row-major bitmap into the 992-byte output report, and
 * SoftButtonsOfKeyReport turns input reports into button bits for each keyboard model. The
 * remaining tests cover the path from a uevent text to a HidId, from there to a model, and the
 * search of a report descriptor for the vendor application.
 */
#include "lcd/backends/hidraw_report.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/lcd_keyboard.hpp"

namespace qvo {
namespace {

// Takes x, y pairs, which must lie inside the 160 by 43 display as nothing checks them. An empty
// list gives a blank page.
LcdBitmap WithDark(std::initializer_list<std::pair<int, int>> pixels) {
  LcdBitmap bitmap;
  bitmap.format = kLcdBitmapFormat160x43x1;
  for (const auto& [x, y] : pixels) bitmap.pixels[static_cast<size_t>(y * kLcdWidth + x)] = 255;
  return bitmap;
}

TEST(HidrawReport, HeaderIsReportThreeAndZeros) {
  LcdReport report;
  // Filled with junk first, so a byte that FillLcdReport leaves alone would show up.
  report.fill(0xAA);
  FillLcdReport(WithDark({}), report);
  EXPECT_EQ(report.size(), 992u);
  EXPECT_EQ(report[0], 3);
  for (size_t i = 1; i < report.size(); ++i) ASSERT_EQ(report[i], 0) << i;
}

// Each pixel sets exactly one bit: bit y % 8 of byte 32 + (y / 8) * 160 + x.
TEST(HidrawReport, PixelsLandInTheirBandsBitAndColumn) {
  struct Case {
    int x, y;
    size_t byte;
    uint8_t bit;
  };
  // For 5, 13 the band is 13 / 8 = 1 and the bit 13 % 8 = 5, so byte 32 + 160 + 5 = 197 gets 0x20.
  // The corner 159, 42 lands in the last byte, 991.
  const Case cases[] = {
      {0, 0, 32, 0x01},   {159, 0, 191, 0x01}, {0, 7, 32, 0x80},     {0, 8, 192, 0x01},
      {5, 13, 197, 0x20}, {0, 40, 832, 0x01},  {159, 42, 991, 0x04}, {80, 21, 432, 0x20},
  };
  for (const Case& c : cases) {
    LcdReport report;
    FillLcdReport(WithDark({{c.x, c.y}}), report);
    // Starts at 1 because byte 0 holds the report number. Comparing all the rest shows that no
    // second bit was set.
    for (size_t i = 1; i < report.size(); ++i) {
      ASSERT_EQ(report[i], i == c.byte ? c.bit : 0)
          << "pixel " << c.x << "," << c.y << " byte " << i;
    }
  }
}

// Set means dark: a byte of 128 or more (the frame's dark) sets the bit, below 128 does not.
TEST(HidrawReport, DarkFromOneHundredTwentyEight) {
  LcdBitmap bitmap = WithDark({});
  bitmap.pixels[0] = 127;
  bitmap.pixels[1] = 128;
  LcdReport report;
  FillLcdReport(bitmap, report);
  EXPECT_EQ(report[32], 0);
  EXPECT_EQ(report[33], 1);
}

TEST(HidrawReport, AllDarkLeavesTheFiveMissingRowsClear) {
  LcdBitmap bitmap = WithDark({});
  bitmap.pixels.fill(255);
  LcdReport report;
  FillLcdReport(bitmap, report);
  // 43 rows fill five bands of eight and leave three for the sixth, whose bytes therefore hold
  // 0x07 with the upper five bits clear.
  for (size_t i = 32; i < 32 + 5 * 160; ++i) ASSERT_EQ(report[i], 0xFF) << i;
  for (size_t i = 32 + 5 * 160; i < 992; ++i) ASSERT_EQ(report[i], 0x07) << i;
}

// The four keys under the LCD as hid-lg-g15 reads them; the round key (MENU1) is no button.
TEST(HidrawReport, KeyReportsPerModel) {
  struct Case {
    LcdKeyboardModel model;
    std::vector<uint8_t> report;
    // Empty means that this is no key report and the held buttons stay as they are, whereas 0 is a
    // key report with none of the four held.
    std::optional<uint32_t> buttons;
  };
  // A G15 report has nine bytes, with one key in the top bit of each of bytes 2 to 5. The other
  // two models keep all four in bits 1 to 4 of a single byte, so 0x1E gives 15. The cases with
  // 0x7F and 0xE1 set every other bit there and must give 0. A wrong first byte or a short report
  // is refused even if a key bit is set.
  const Case cases[] = {
      {LcdKeyboardModel::kG15, {2, 0, 0x80, 0, 0, 0, 0, 0, 0}, 1},
      {LcdKeyboardModel::kG15, {2, 0, 0, 0x80, 0, 0, 0, 0, 0}, 2},
      {LcdKeyboardModel::kG15, {2, 0, 0, 0, 0x80, 0x80, 0, 0, 0}, 12},
      {LcdKeyboardModel::kG15, {2, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF}, 0},
      {LcdKeyboardModel::kG15, {2, 0, 0, 0x80, 0, 0}, std::nullopt},
      {LcdKeyboardModel::kG15, {1, 0, 0, 0x80, 0, 0, 0, 0, 0}, std::nullopt},
      {LcdKeyboardModel::kG15v2, {2, 0, 0x02, 0, 0}, 1},
      {LcdKeyboardModel::kG15v2, {2, 0, 0x04, 0, 0}, 2},
      {LcdKeyboardModel::kG15v2, {2, 0xFF, 0xE1, 0xFF, 0xFF}, 0},
      {LcdKeyboardModel::kG15v2, {2, 0, 0x1E, 0, 0}, 15},
      {LcdKeyboardModel::kG510, {3, 0, 0, 0, 0x02}, 1},
      {LcdKeyboardModel::kG510, {3, 0, 0, 0, 0x04}, 2},
      {LcdKeyboardModel::kG510, {3, 0xFF, 0xFF, 0xFF, 0xE1}, 0},
      {LcdKeyboardModel::kG510, {2, 0, 0, 0, 0x04}, std::nullopt},
      {LcdKeyboardModel::kG510, {4, 0x04}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftButtonsOfKeyReport(c.model, c.report), c.buttons)
        << LcdKeyboardName(c.model) << " report of " << c.report.size() << " bytes";
  }
}

TEST(LcdKeyboard, ModelsByHidId) {
  struct Case {
    HidId id;
    std::optional<LcdKeyboardModel> model;
  };
  // Bus, vendor and product must all match; each of the last two entries differs from a known
  // keyboard in just one of them. Two products share the model kG510.
  const Case cases[] = {
      {{3, 0x046D, 0xC222}, LcdKeyboardModel::kG15},
      {{3, 0x046D, 0xC227}, LcdKeyboardModel::kG15v2},
      {{3, 0x046D, 0xC22D}, LcdKeyboardModel::kG510},
      {{3, 0x046D, 0xC22E}, LcdKeyboardModel::kG510},
      {{3, 0x046D, 0xC225}, std::nullopt},  // G11: the same driver, no LCD
      {{3, 0x046D, 0xC223}, std::nullopt},
      {{5, 0x046D, 0xC222}, std::nullopt},  // Bluetooth: no such keyboard
      {{3, 0x046E, 0xC222}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LcdKeyboardOf(c.id), c.model) << std::hex << c.id.product;
}

TEST(LcdKeyboard, HidIdOfUevent) {
  // The HID_ID line is found between others, and its three fields are read as hexadecimal.
  const auto id = HidIdOfUevent("DRIVER=lg-g15\nHID_ID=0003:0000046D:0000C22E\nHID_NAME=G510\n");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->bus, 3u);
  EXPECT_EQ(id->vendor, 0x046Du);
  EXPECT_EQ(id->product, 0xC22Eu);
  // A missing field, a digit that is not hexadecimal, a longer key that merely ends in HID_ID, and
  // an empty field each make the whole text invalid, with no partial result.
  for (const char* bad : {"", "HID_ID=0003:0000046D\n", "HID_ID=0003:0000046D:C22X\n",
                          "XHID_ID=0003:0000046D:0000C222\n", "HID_ID=0003::0000C222\n"}) {
    EXPECT_FALSE(HidIdOfUevent(bad)) << bad;
  }
}

// The vendor application is what tells the LCD's interface from the G510's keyboard interface.
TEST(LcdKeyboard, VendorApplicationInReportDescriptors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> descriptor;
    bool vendor;
  };
  // A match needs the right page and usage pending when an application collection opens. Items
  // before it matter: an input item uses up the pending usage, and a long item must be skipped by
  // its stated length, or its data would be read as items. A descriptor that ends in the middle of
  // an item gives false.
  const Case cases[] = {
      {"vendor page 0xFF00, usage 0, application",
       {0x06, 0x00, 0xFF, 0x09, 0x00, 0xA1, 0x01, 0x85, 0x02, 0x95, 0x08, 0x75, 0x08, 0x81, 0x02,
        0xC0},
       true},
      {"a four-byte usage naming the page", {0x0B, 0x00, 0x00, 0x00, 0xFF, 0xA1, 0x01, 0xC0}, true},
      {"keyboard (page 1, usage 6)", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0}, false},
      {"vendor usage but a logical collection",
       {0x06, 0x00, 0xFF, 0x09, 0x00, 0xA1, 0x02, 0xC0},
       false},
      {"vendor page, usage 1", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0}, false},
      {"usage consumed by an input item before the collection",
       {0x06, 0x00, 0xFF, 0x09, 0x00, 0x81, 0x02, 0xA1, 0x01, 0xC0},
       false},
      {"cut short", {0x06, 0x00, 0xFF, 0x09}, false},
      {"long item skipped",
       {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x06, 0x00, 0xFF, 0x09, 0x00, 0xA1, 0x01},
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeclaresApplication(c.descriptor, kLcdVendorApplication), c.vendor) << c.what;
  }
}

}  // namespace
}  // namespace qvo
