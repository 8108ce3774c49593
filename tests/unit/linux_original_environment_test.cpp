// Reading back the environment a process was started with: the stat line's bounds, from
// literal lines, and the strings between them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/original_environment_linux.hpp"

namespace qvo {
namespace {

// The fields after the name as the kernel writes them (3 to 52); env_start and env_end are
// fields 50 and 51.
std::string StatLine(const std::string& pidAndName, const std::string& envStart,
                     const std::string& envEnd) {
  // The literal runs from field 3, the state S, to field 49, so the two appended values land at 50
  // and 51; adding or dropping a number here would shift them.
  std::string line = pidAndName +
                     " S 1 812 812 0 -1 4194560 1143 0 0 0 3 1 0 0 20 0 1 0 5310 "
                     "8192000 480 18446744073709551615 94 95 140 0 0 0 0 4096 0 0 0 0 17 1 0 0 "
                     "0 0 0 96 97 98 140723500000000 140723500000900";
  return line + " " + envStart + " " + envEnd + " 0\n";
}

// A name may itself hold spaces and parentheses, so only the last one ends it. Counted from the
// first in "(a) b (c) 1 2 3)", five extra words would shift the fields and give 96 and 97 instead
// of 4096 and 8192.
TEST(EnvironmentBoundsOf, TakesFieldsFiftyAndFiftyOneCountedFromTheLastParenthesis) {
  struct Case {
    std::string what;
    std::string line;
    // Empty where the line must be refused as a whole.
    std::optional<EnvironmentBounds> bounds;
  };
  const Case cases[] = {
      {"plain name", StatLine("812 (qvo-lcd)", "140723500001000", "140723500002000"),
       EnvironmentBounds{140723500001000, 140723500002000}},
      {"name with spaces and parentheses", StatLine("812 (a) b (c) 1 2 3)", "4096", "8192"),
       EnvironmentBounds{4096, 8192}},
      {"name that looks like fields", StatLine("812 () S 1 2 3 4 5 6 7 8 9 10)", "4096", "8192"),
       EnvironmentBounds{4096, 8192}},
      {"zeros shown to a reader that may not see them", StatLine("812 (qvo-lcd)", "0", "0"),
       std::nullopt},
      {"end before start", StatLine("812 (qvo-lcd)", "8192", "4096"), std::nullopt},
      {"not a number", StatLine("812 (qvo-lcd)", "40x6", "8192"), std::nullopt},
      {"a block larger than any exec allows", StatLine("812 (qvo-lcd)", "4096", "999999999999"),
       std::nullopt},
      {"cut short", "812 (qvo-lcd) S 1 812 812 0 -1", std::nullopt},
      {"no name", "812 qvo-lcd S 1", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bounds = EnvironmentBoundsOf(c.line);
    // Stops the test on a mismatch, so neither optional is dereferenced below while empty.
    ASSERT_EQ(bounds.has_value(), c.bounds.has_value()) << c.what;
    if (!bounds) continue;
    EXPECT_EQ(bounds->start, c.bounds->start) << c.what;
    EXPECT_EQ(bounds->end, c.bounds->end) << c.what;
  }
}

TEST(SplitEnvironment, KeepsEachStringWholeAndInOrder) {
  using namespace std::string_literals;
  // The s suffix keeps the length; as a plain C string the text would end at the first zero byte,
  // after "A=1".
  EXPECT_EQ(SplitEnvironment("A=1\0B=two words\0C=x=y\0"s),
            (std::vector<std::string>{"A=1", "B=two words", "C=x=y"}));
  // Nothing between two zero bytes gives no entry, while a variable with an empty value stays.
  EXPECT_EQ(SplitEnvironment("A=1\0\0B=\0"s), (std::vector<std::string>{"A=1", "B="}));
  // The last string counts even without its closing zero.
  EXPECT_EQ(SplitEnvironment("LAST=without end"s), std::vector<std::string>{"LAST=without end"});
  EXPECT_TRUE(SplitEnvironment(""s).empty());
}

// This process's own block is the one /proc/self/environ shows.
TEST(OriginalEnvironment, IsTheBlockTheKernelKeepsForThisProcess) {
  std::ifstream file("/proc/self/environ");
  std::stringstream text;
  text << file.rdbuf();
  const auto original = OriginalEnvironment();
  ASSERT_TRUE(original.has_value());
  // Both sides are split by the same function, so this compares the blocks, not the splitting.
  EXPECT_EQ(*original, SplitEnvironment(text.str()));
  // Two empty lists would also be equal, so the test must be started with at least one variable.
  EXPECT_FALSE(original->empty());
}

}  // namespace
}  // namespace qvo
