#include "render/gauge.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace qvo {
namespace {

constexpr std::array<int32_t, kMaxTableLevel> kExperiencePerLevel = {
    118,       470,       1058,      1880,      2938,      5640,      9048,      13160,
    17978,     23500,     34898,     47940,     62628,     78960,     96938,     127840,
    161798,    198810,    238878,    282000,    351231,    427755,    512196,    605232,
    707587,    820046,    943453,    1078717,   1226815,   1388803,   1595229,   1818827,
    2060796,   2322414,   2605043,   2910129,   3239210,   3593924,   3976012,   4387323,
    4869381,   5382982,   5929882,   6511920,   7131034,   7789258,   8488730,   9231697,
    10020519,  10857676,  11857343,  12913686,  14029449,  15207495,  16450818,  17762545,
    19145941,  20604414,  22141527,  23760997,  25933410,  28214785,  30609702,  39747505,
    51493509,  55474876,  59648780,  64023195,  68606389,  73406955,  79345238,  85573753,
    92104572,  98950215,  106123703, 113638552, 121508783, 129748946, 138374168, 147400127,
    158227752, 169572387, 181455292, 193898546, 206925087, 220558723, 234824141, 249746989,
    265353867, 281672373, 305888332, 331303748, 357968787, 385935560, 415258156, 445992756,
    478197705, 511933580, 547263228, 584251898};

// The percentage as a float, the precision the text is made at. volatile keeps x87 builds
// from carrying extra precision between the roundings.
float FloatPercent(int32_t value, int32_t maximum) {
  volatile double exact = static_cast<double>(value) / maximum;
  volatile float quotient = static_cast<float>(exact);
  volatile float percent = quotient * 100.0f;
  return percent;
}

// Rounds a six-decimal text's magnitude half up at its third decimal.
std::string RoundSixDecimalText(const std::string& text) {
  const auto dot = text.find('.');
  if (dot == std::string::npos || text.size() < dot + 4) return {};
  const bool negative = text.front() == '-';
  const std::string digits = text.substr(negative ? 1 : 0, dot - (negative ? 1 : 0)) +
                             text.substr(dot + 1, 2);
  unsigned long long hundredths = std::stoull(digits);
  if (text[dot + 3] >= '5') ++hundredths;
  char out[40];
  std::snprintf(out, sizeof out, "%s%llu.%02llu", negative ? "-" : "", hundredths / 100,
                hundredths % 100);
  return out;
}

}  // namespace

LevelTable MakeLevelTable() {
  LevelTable table{};
  for (size_t level = 1; level <= kMaxTableLevel; ++level) {
    table[level] = kExperiencePerLevel[level - 1];
  }
  return table;
}

int32_t ExperienceMaximum(const LevelTable& levels, int32_t level) {
  if (level < 1 || level > kMaxTableLevel) return 0;
  return levels[static_cast<size_t>(level)];
}

// Each step stored as a double: x87 code would otherwise keep the extended quotient, and
// 109 of 100 would come out as exactly 109 instead of 109.00000000000001, halving to a tie.
double PercentOf(int32_t value, int32_t maximum) {
  volatile double quotient = static_cast<double>(value) / static_cast<double>(maximum);
  volatile double percent = quotient * 100.0;
  return percent;
}

std::string FormatPercent(int32_t value, int32_t maximum) {
  if (maximum == 0) return kNoPercentText;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(FloatPercent(value, maximum)));
  return RoundSixDecimalText(text);
}

int32_t GaugeBarLength(int32_t value, int32_t maximum) {
  const double half = PercentOf(value, maximum) / 2.0;
  if (!std::isfinite(half)) return 0;
  // The default rounding mode rounds ties to even.
  const double length = std::nearbyint(half);
  constexpr double kLimit = std::numeric_limits<int32_t>::max();
  if (length > kLimit) return std::numeric_limits<int32_t>::max();
  if (length < -kLimit) return -std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(length);
}

}  // namespace qvo
