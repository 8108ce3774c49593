#include "pages/gauge.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace qvo {
namespace {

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
  const std::string digits =
      text.substr(negative ? 1 : 0, dot - (negative ? 1 : 0)) + text.substr(dot + 1, 2);
  unsigned long long hundredths = std::stoull(digits);
  if (text[dot + 3] >= '5') ++hundredths;
  char out[40];
  std::snprintf(out, sizeof out, "%s%llu.%02llu", negative ? "-" : "", hundredths / 100,
                hundredths % 100);
  return out;
}

}  // namespace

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
