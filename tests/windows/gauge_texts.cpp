// Prints the gauge text and bar length of a table of values, one "value maximum text bar"
// line each, so that builds for other processors and floating-point units can be compared
// line by line with the Linux build (x87 code may round where SSE code does not). The table
// holds the ties of the text (a third decimal of 5) and of the bar (odd percentages), and
// values near the ends of the signed 32-bit range.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "client/level_table.hpp"
#include "pages/gauge.hpp"

namespace {

struct Case {
  int32_t value;
  int32_t maximum;
};

void AddRange(std::vector<Case>& cases, int32_t maximum, int32_t from, int32_t to) {
  for (int32_t value = from; value <= to; ++value) cases.push_back({value, maximum});
}

std::vector<Case> TieCases() {
  std::vector<Case> cases;
  // Every whole and half percentage, the bar's ties.
  AddRange(cases, 100, -101, 201);
  AddRange(cases, 200, -1, 401);
  // Texts with a third decimal near 5 (1/8 = 0.125, 1/800 = 0.00125, ...).
  for (const int32_t maximum : {3, 7, 8, 13, 16, 40, 80, 201, 233, 400, 800, 1000, 1600, 8000}) {
    AddRange(cases, maximum, -2, maximum + 2);
  }
  return cases;
}

std::vector<Case> LargeCases() {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const qvo::LevelTable levels = qvo::MakeLevelTable();
  std::vector<Case> cases;
  for (const int32_t maximum : {1, 2, 3, 118, 65535, 584251898, kMax, -1, kMin}) {
    for (const int32_t value : {kMin, kMin + 1, -65535, 65535, 65534, kMax - 1, kMax}) {
      cases.push_back({value, maximum});
    }
  }
  for (size_t level = 1; level < levels.size(); ++level) {
    const int32_t maximum = levels[level];
    for (const int32_t value :
         {maximum / 2, maximum / 3, maximum - 1, maximum / 8, maximum / 200}) {
      cases.push_back({value, maximum});
    }
  }
  return cases;
}

}  // namespace

int main() {
  for (const auto& cases : {TieCases(), LargeCases()}) {
    for (const Case& c : cases) {
      std::printf("%ld %ld %s %ld\n", static_cast<long>(c.value), static_cast<long>(c.maximum),
                  qvo::FormatPercent(c.value, c.maximum).c_str(),
                  static_cast<long>(qvo::GaugeBarLength(c.value, c.maximum)));
    }
  }
  return 0;
}
