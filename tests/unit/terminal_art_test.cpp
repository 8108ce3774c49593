/*
 * Checks the text picture of the LCD, where one character covers two by two pixels, so 160 by 43
 * pixels become 80 columns by 22 lines. The tests render a bitmap with LcdAsBlockArt and compare
 * the cells that ArtCells cuts from the text. The last line has a single pixel row behind it, so
 * its cells can light only their upper half.
 */
#include "lcd/backends/terminal_art.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvo {
namespace {

// The art split into lines of UTF-8 characters.
std::vector<std::vector<std::string>> ArtCells(const std::string& art) {
  // Starts with one line so that back() is valid; a final '\n' therefore leaves an empty line at
  // the end.
  std::vector<std::vector<std::string>> lines(1);
  for (size_t i = 0; i < art.size();) {
    if (art[i] == '\n') {
      lines.emplace_back();
      ++i;
      continue;
    }
    size_t length = 1;
    while (i + length < art.size() && (static_cast<uint8_t>(art[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    lines.back().push_back(art.substr(i, length));
    i += length;
  }
  return lines;
}

TEST(TerminalArt, ADarkLcdIsEightyBlanksOnEachOfTwentyTwoLines) {
  const std::string art = LcdAsBlockArt(LcdBitmap{});
  ASSERT_FALSE(art.empty());
  EXPECT_EQ(art.back(), '\n');
  auto lines = ArtCells(art);
  lines.pop_back();  // after the last '\n'
  ASSERT_EQ(lines.size(), 22u);
  for (const auto& line : lines) {
    EXPECT_EQ(line, std::vector<std::string>(80, " "));
  }
}

struct LitCase {
  int x;
  int y;
  const char* cell;
};

TEST(TerminalArt, ALitPixelBecomesTheQuadrantOfItsCell) {
  const LitCase cases[] = {
      {0, 0, "\u2598"},    {1, 0, "\u259D"},    {0, 1, "\u2596"},
      {1, 1, "\u2597"},    {10, 5, "\u2596"},   {159, 0, "\u259D"},
      {158, 42, "\u2598"}, {159, 42, "\u259D"}, {101, 41, "\u2597"},
  };
  for (const LitCase& c : cases) {
    LcdBitmap bitmap;
    bitmap.pixels[static_cast<size_t>(c.y) * 160 + static_cast<size_t>(c.x)] = 255;
    const auto lines = ArtCells(LcdAsBlockArt(bitmap));
    ASSERT_GE(lines.size(), 22u);
    for (size_t line = 0; line < 22; ++line) {
      ASSERT_EQ(lines[line].size(), 80u) << "line " << line;
      for (size_t column = 0; column < 80; ++column) {
        const bool litCell =
            line == static_cast<size_t>(c.y / 2) && column == static_cast<size_t>(c.x / 2);
        EXPECT_EQ(lines[line][column], litCell ? c.cell : " ")
            << "pixel (" << c.x << ", " << c.y << "), cell " << column << " of line " << line;
      }
    }
  }
}

TEST(TerminalArt, HalfTheByteRangeIsLitAndFourLitPixelsMakeAFullBlock) {
  LcdBitmap bitmap;
  // Indices 0, 1, 160 and 161 share the first cell, while 2 falls in the next.
  bitmap.pixels[0] = 128;
  bitmap.pixels[1] = 200;
  bitmap.pixels[160] = 255;
  bitmap.pixels[161] = 128;
  bitmap.pixels[2] = 127;  // not lit
  const auto lines = ArtCells(LcdAsBlockArt(bitmap));
  ASSERT_GE(lines[0].size(), 2u);
  EXPECT_EQ(lines[0][0], "\u2588");
  EXPECT_EQ(lines[0][1], " ");
}

}  // namespace
}  // namespace qvo
