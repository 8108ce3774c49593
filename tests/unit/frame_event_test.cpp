/*
 * Checks how an LCD frame becomes text for a web viewer: pixels are packed to bits, the bits go
 * through Base64, and the result is wrapped as one server-sent event, each stage tested on its
 * own.
 */
#include "web/frame_event.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

// The lengths 0 to 6 cover each padding case. The last input is built with an explicit length
// because a plain literal would end at its zero byte.
TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64(bytes), text) << text;
}

TEST(PackFrame, OneBitAPixelRowMajorMostSignificantFirst) {
  LcdPixels pixels{};
  pixels[0] = 255;                   // first pixel: top bit of byte 0
  // Pixel 9 is bit 1 from the top of byte 1, hence 0x40 below.
  pixels[9] = 128;                   // lit from 128 on
  pixels[10] = 127;                  // not lit
  pixels[kLcdWidth] = 200;           // second row starts at byte 20
  pixels[kLcdPixelCount - 1] = 255;  // last pixel: low bit of the last byte
  const std::string packed = PackFrame(pixels);
  ASSERT_EQ(packed.size(), 860u);
  EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(packed[1]), 0x40);
  EXPECT_EQ(static_cast<uint8_t>(packed[20]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(packed[859]), 0x01);
  // The total proves that nothing else was set: pixels 0, 9, 160 and 6879 are the four lit ones,
  // and the 127 added none.
  int lit = 0;
  for (const char byte : packed) lit += __builtin_popcount(static_cast<uint8_t>(byte));
  EXPECT_EQ(lit, 4);
}

TEST(FrameEvent, IsOneDataLineAndABlankLine) {
  LcdPixels pixels;
  pixels.fill(255);
  const std::string event = FrameEvent(pixels);
  // All lit gives 860 bytes of 0xFF: 286 groups of three make 1144 slashes, and the two bytes left
  // over make "//8=". The blank line ends the event.
  EXPECT_EQ(event, "data: " + std::string(1144, '/') + "//8=" + "\n\n");
}

}  // namespace
}  // namespace qvo
