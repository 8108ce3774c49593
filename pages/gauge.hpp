#pragma once
#include <cstdint>
#include <string>

namespace qvo {

// value / maximum * 100 in double precision, unclamped; not finite for a maximum of 0.
double PercentOf(int32_t value, int32_t maximum);

// The percentage with two decimals, rounded half up at the third decimal of its float form.
// A maximum of 0 gives kNoPercentText.
std::string FormatPercent(int32_t value, int32_t maximum);
inline constexpr const char* kNoPercentText = "--.--";

// Bar length of a gauge in pixels: PercentOf / 2 rounded to nearest, ties to even,
// unclamped; 0 when the percentage is not finite.
int32_t GaugeBarLength(int32_t value, int32_t maximum);

}  // namespace qvo
