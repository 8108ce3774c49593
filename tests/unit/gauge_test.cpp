/*
 * Checks the gauge arithmetic: PercentOf gives the raw percentage, FormatPercent its text with two
 * decimals, and GaugeBarLength the bar, half the percentage as a whole number. Text and bar round
 * ties differently.
 */
#include "pages/gauge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvo {
namespace {

struct PercentCase {
  int32_t value;
  int32_t maximum;
  const char* text;
};

// Ties go away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13. The last case shows single
// precision: the exact value is about -1819901396.6, but floats of that size lie 128 apart.
TEST(FormatPercent, RoundsHalfUpAtTheThirdDecimalOfTheFloatText) {
  const PercentCase cases[] = {
      {0, 100, "0.00"},
      {100, 100, "100.00"},
      {1, 3, "33.33"},
      {2, 3, "66.67"},
      {53, 100, "53.00"},
      {3, 13, "23.08"},
      {1, 800, "0.13"},
      {2, 201, "1.00"},
      {150, 100, "150.00"},
      {-1, 8, "-12.50"},
      {-1, 800, "-0.13"},
      {226, 233, "97.00"},
      {617, 1000, "61.70"},
      {1, 100, "1.00"},
      {5, 100, "5.00"},
      {97, 100, "97.00"},
      {99, 100, "99.00"},
      {65535, 1, "6553500.00"},
      {std::numeric_limits<int32_t>::min(), 118, "-1819901440.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPercent(c.value, c.maximum), c.text) << c.value << " of " << c.maximum;
  }
}

TEST(FormatPercent, ZeroMaximumGivesTheShortNoPercentText) {
  EXPECT_EQ(FormatPercent(0, 0), kNoPercentText);
  EXPECT_EQ(FormatPercent(500, 0), kNoPercentText);
  EXPECT_EQ(FormatPercent(-7, 0), kNoPercentText);
}

// Exact comparison is intended here. A zero maximum is not caught at this level, so callers have
// to handle infinity and NaN themselves.
TEST(PercentOf, DoubleRoundingsLandOnWholeNumbersAndHalves) {
  EXPECT_EQ(PercentOf(1, 200), 0.5);
  EXPECT_EQ(PercentOf(1, 100), 1.0);
  EXPECT_EQ(PercentOf(5, 100), 5.0);
  EXPECT_EQ(PercentOf(150, 100), 150.0);
  EXPECT_EQ(PercentOf(-1, 8), -12.5);
  EXPECT_FALSE(std::isfinite(PercentOf(3, 0)));
  EXPECT_TRUE(std::isnan(PercentOf(0, 0)));
}

struct BarCase {
  int32_t value;
  int32_t maximum;
  int32_t length;
};

// 3% is 1.5 and gives 2, yet 5% is 2.5 and also gives 2. Values outside 0 to 50 pass through, and
// a zero maximum gives 0.
TEST(GaugeBarLength, HalvesThePercentageWithTiesToEvenAndNoClamp) {
  const BarCase cases[] = {
      {0, 100, 0},   {100, 100, 50},
      {1, 100, 0},   {3, 100, 2},
      {5, 100, 2},   {97, 100, 48},
      {99, 100, 50}, {150, 100, 75},
      {1, 200, 0},   {617, 1000, 31},
      {-1, 8, -6},   {-5, 100, -2},
      {0, 0, 0},     {7, 0, 0},
      {-7, 0, 0},    {std::numeric_limits<int32_t>::max(), 118, 909950698},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GaugeBarLength(c.value, c.maximum), c.length) << c.value << " of " << c.maximum;
  }
}

}  // namespace
}  // namespace qvo
