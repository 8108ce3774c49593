/*
 * Checks the table from MakeLevelTable at chosen levels, and that ExperienceMaximum answers 0 for
 * levels beyond either end.
 */
#include "client/level_table.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

TEST(LevelTable, HoldsTheExperiencePerLevelAndNoMaximumOutsideIt) {
  const LevelTable table = MakeLevelTable();
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 118);
  EXPECT_EQ(table[45], 7131034);
  EXPECT_EQ(table[64], 39747505);
  EXPECT_EQ(table[100], 584251898);
  // Starts at 2 because the exact values above already show level 1 above level 0.
  for (size_t level = 2; level <= 100; ++level) EXPECT_GT(table[level], table[level - 1]);
  EXPECT_EQ(ExperienceMaximum(table, 0), 0);
  EXPECT_EQ(ExperienceMaximum(table, 1), 118);
  EXPECT_EQ(ExperienceMaximum(table, 100), 584251898);
  EXPECT_EQ(ExperienceMaximum(table, 101), 0);
  EXPECT_EQ(ExperienceMaximum(table, 255), 0);
  EXPECT_EQ(ExperienceMaximum(table, -1), 0);
}

}  // namespace
}  // namespace qvo
