#include "platform/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qvo {
namespace {

// Steps where one failing does not stop the next report both, under the first one's code.
TEST(Status, JoinedKeepsEveryFailureAndTheFirstCode) {
  const struct {
    const char* what;
    Status first, second;
    bool ok;
    int code;
    std::string message;
  } cases[] = {
      {"both succeed", {}, {}, true, 0, ""},
      {"the first fails", Error{1, "one"}, {}, false, 1, "one"},
      {"the second fails", {}, Error{2, "two"}, false, 2, "two"},
      {"both fail", Error{1, "one"}, Error{2, "two"}, false, 1, "one; two"},
  };
  for (const auto& c : cases) {
    const Status joined = Joined(c.first, c.second);
    ASSERT_EQ(joined.ok(), c.ok) << c.what;
    if (joined.ok()) continue;
    EXPECT_EQ(joined.error().code, c.code) << c.what;
    EXPECT_EQ(joined.error().message, c.message) << c.what;
  }
}

// A move-only value goes in and comes out whole; a failure holds no value.
TEST(Result, HoldsAMoveOnlyValueOrTheError) {
  Result<std::unique_ptr<int>> value = std::make_unique<int>(7);
  ASSERT_TRUE(value.ok());
  const std::unique_ptr<int> taken = std::move(*value);
  EXPECT_EQ(*taken, 7);

  const Result<std::unique_ptr<int>> failure = Error{127, "cannot start 'x'"};
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error().code, 127);
  EXPECT_EQ(failure.error().message, "cannot start 'x'");
}

}  // namespace
}  // namespace qvo
