/*
 * Draws the stats page and the status page for 3000 generated records and checks the pixels of
 * each. A maker with a fixed seed supplies the character, the client number and the time for the
 * stats page; the status page is drawn from inputs that stay the same. Both use one Graphics, and
 * each canvas is read back as art and freed before the next is created. The stats page is also
 * converted to LCD bytes, which may only be 0 or 255.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "app/lcd_frame.hpp"
#include "pages/stats_page.hpp"
#include "pages/status_page.hpp"
#include "unit/support/page_art.hpp"

namespace qvo {
namespace {

constexpr int kRecords = 3000;
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Records as a client could hand them over, edges weighted in: the reader copies whatever
// bytes sit at the addresses, so any level byte, any 16-bit value and any exp can come.
class RecordMaker {
 public:
  // The fields are drawn independently, so hp may exceed hpMax and exp need not fit the level.
  // Each draw advances the one generator: adding, dropping or reordering a line gives other
  // records from the same seed.
  CharacterStats Make() {
    CharacterStats stats;
    stats.level = Uniform(0, 255);
    stats.hp = Word();
    stats.hpMax = Word();
    stats.mp = Word();
    stats.mpMax = Word();
    stats.exp = Exp();
    stats.skillPoints = Word();
    stats.strength = Word();
    stats.intelligence = Word();
    stats.name = Name();
    return stats;
  }

  // One call in twenty leaves the range 1 to 100 for one of four values outside it.
  int32_t Client() { return OneIn(20) ? Pick({0, kInt32Min, kInt32Max, 101}) : Uniform(1, 100); }

  LocalTime Time() { return {Uniform(0, 23), Uniform(0, 59), Uniform(0, 59)}; }

 private:
  int32_t Uniform(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random_);
  }
  bool OneIn(int n) { return Uniform(1, n) == 1; }
  int32_t Pick(std::initializer_list<int32_t> values) {
    // Both ends of Uniform are inclusive, hence the minus one; an empty list would ask for the
    // range 0 to -1, which the distribution does not allow.
    return *(values.begin() + Uniform(0, static_cast<int32_t>(values.size()) - 1));
  }
  // About one word in twelve is 0: a quarter of the calls pick among three edges, where a uniform
  // draw alone would give 0 once in 65536.
  int32_t Word() { return OneIn(4) ? Pick({0, 1, 65535}) : Uniform(0, 65535); }
  int32_t Exp() {
    if (OneIn(4)) return Pick({kInt32Min, kInt32Max, 0, -1, 1, 584251898});
    return OneIn(2) ? Uniform(kInt32Min, kInt32Max) : Uniform(-1000, 600000000);
  }
  std::string Name() {
    std::string name(static_cast<size_t>(Uniform(0, 30)), '\0');
    // Drawn as int32_t because the standard distribution is not defined for char. NUL and bytes
    // above 127 occur too.
    for (char& byte : name) byte = static_cast<char>(Uniform(0, 255));
    return name;
  }

  std::mt19937 random_{20240517u};
};

::testing::AssertionResult OnlyBlackAndWhite(const test::Art& art) {
  for (size_t y = 0; y < art.size(); ++y) {
    const size_t x = art[y].find_first_not_of("#.");
    if (x != std::string::npos) {
      return ::testing::AssertionFailure()
             << "pixel (" << x << ", " << y << ") is '" << art[y][x] << "'\n"
             << test::NumberedArt(art, 0);
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult LcdBytesAreOnOrOff(const CanvasStore& canvases, CanvasHandle canvas) {
  LcdBitmap bitmap;
  // Any result but kLcdHeight counts as a refusal, before the bitmap's bytes are looked at.
  if (CanvasToLcdBitmap(canvases, canvas, bitmap) != kLcdHeight) {
    return ::testing::AssertionFailure() << "conversion refused the page";
  }
  const auto odd = std::find_if(bitmap.pixels.begin(), bitmap.pixels.end(),
                                [](uint8_t byte) { return byte != 0 && byte != 255; });
  if (odd == bitmap.pixels.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "LCD byte " << int{*odd} << " at pixel " << (odd - bitmap.pixels.begin());
}

std::string Describe(const CharacterStats& s, int32_t client) {
  // The name goes in by size alone, since its random bytes could garble the test log.
  return "level " + std::to_string(s.level) + " hp " + std::to_string(s.hp) + "/" +
         std::to_string(s.hpMax) + " mp " + std::to_string(s.mp) + "/" + std::to_string(s.mpMax) +
         " exp " + std::to_string(s.exp) + " client " + std::to_string(client) + " name bytes " +
         std::to_string(s.name.size());
}

// One Graphics for the whole run, a new canvas per page, freed after it, as the LCD loop
// does: the pages must not leave state behind that changes the next one.
TEST(PageProperty, RandomRecordsDrawOnlyBlackAndWhiteOnBothPages) {
  Graphics graphics;
  CanvasStore& canvases = graphics.Canvases();
  const LevelTable levels = MakeLevelTable();
  const FontHandle pageFont = MakeFont("Small Fonts", 6);
  const StatusPageInputs status{pageFont, "V0.27", "V1.158"};
  test::Art firstStatusPage;
  RecordMaker maker;
  for (int i = 0; i < kRecords; ++i) {
    const CharacterStats stats = maker.Make();
    const int32_t client = maker.Client();
    SCOPED_TRACE("record " + std::to_string(i) + ": " + Describe(stats, client));

    const CanvasHandle statsCanvas = canvases.CreateCanvas(160, 43, 8);
    DrawStatsPage(graphics, statsCanvas, {stats, client, levels, pageFont, maker.Time()});
    const test::Art statsPage = test::CanvasArt(canvases, statsCanvas);
    ASSERT_TRUE(OnlyBlackAndWhite(statsPage));
    // The rows are numbered 0 to 42, so these two are the top and bottom edges: no record, however
    // wide its numbers, may light a pixel there.
    ASSERT_EQ(statsPage[0], std::string(160, test::kBlackArt));
    ASSERT_EQ(statsPage[42], std::string(160, test::kBlackArt));
    ASSERT_TRUE(LcdBytesAreOnOrOff(canvases, statsCanvas));
    canvases.FreeCanvas(statsCanvas);

    const CanvasHandle statusCanvas = canvases.CreateCanvas(160, 43, 8);
    DrawStatusPage(graphics, statusCanvas, status);
    const test::Art statusPage = test::CanvasArt(canvases, statusCanvas);
    ASSERT_TRUE(OnlyBlackAndWhite(statusPage));
    // The inputs never change, so the first status page is the reference for the later ones; a
    // difference means that drawing depended on something an earlier page left.
    if (firstStatusPage.empty()) firstStatusPage = statusPage;
    ASSERT_TRUE(test::ArtMatches(firstStatusPage, statusPage, 0, 0));
    canvases.FreeCanvas(statusCanvas);
    // The status canvas has just been freed, so a target still set here would refer to a canvas
    // that is gone.
    ASSERT_EQ(graphics.Drawing().target, nullptr);
  }
}

}  // namespace
}  // namespace qvo
