// Whom a root applet becomes, and whether a namespace's id map covers an id: from literals.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/leave_root_linux.hpp"

namespace qvo {
namespace {

// A real user other than 0 is taken as it is. For root, each sudo value counts only if its whole
// text is a number other than 0 and 4294967295. A bad user id discards the group as well, even a
// good one, while a bad group alone becomes 65534 and the user is kept.
TEST(UserToBecome, TheSetUserIdCallerElseTheSudoUserElseNobodyNeverRoot) {
  struct Case {
    std::string what;
    uid_t realUser;
    gid_t realGroup;
    const char* sudoUser;
    const char* sudoGroup;
    uid_t user;
    gid_t group;
  };
  const Case cases[] = {
      {"plain root", 0, 0, nullptr, nullptr, 65534, 65534},
      {"under sudo", 0, 0, "1000", "1001", 1000, 1001},
      {"sudo without a group", 0, 0, "1000", nullptr, 1000, 65534},
      {"sudo by root itself", 0, 0, "0", "0", 65534, 65534},
      {"sudo's group root", 0, 0, "1000", "0", 1000, 65534},
      {"not a number", 0, 0, "1000x", "1001", 65534, 65534},
      {"empty", 0, 0, "", "", 65534, 65534},
      {"too large", 0, 0, "4294967296", "1", 65534, 65534},
      // -1 would leave the ids unchanged: root's.
      {"minus one", 0, 0, "4294967295", "4294967295", 65534, 65534},
      {"group minus one", 0, 0, "1000", "4294967295", 1000, 65534},
      // The caller of a set-user-id copy chose its environment: it is not read.
      {"set-user-id, a user's", 1000, 1000, "0", "0", 1000, 1000},
      {"set-user-id, another user named", 1000, 1000, "2000", "2000", 1000, 1000},
  };
  for (const Case& c : cases) {
    const UserIds ids = UserToBecome(c.realUser, c.realGroup, c.sudoUser, c.sudoGroup);
    EXPECT_EQ(ids.user, c.user) << c.what;
    EXPECT_EQ(ids.group, c.group) << c.what;
  }
}

TEST(IdMapped, CoversAnIdOnlyInsideOneOfTheMapsRanges) {
  const std::string initial = "         0          0 4294967295\n";
  const std::string rootAlone = "         0       1000          1\n";
  // A line gives the first id inside, the first id outside and the length. The last range here
  // runs from 1001 to 1001 + 64535 - 1 = 65535, so 65534 is covered and 65536 is not.
  const std::string container = "0 100000 1000\n1000 1000 1\n1001 101001 64535\n";
  EXPECT_TRUE(IdMapped(initial, 65534));
  EXPECT_TRUE(IdMapped(initial, 0));
  EXPECT_TRUE(IdMapped(rootAlone, 0));
  EXPECT_FALSE(IdMapped(rootAlone, 1));
  EXPECT_FALSE(IdMapped(rootAlone, 65534));
  // 999 is the last id of the first range and 1000 the whole of the second.
  EXPECT_TRUE(IdMapped(container, 999));
  EXPECT_TRUE(IdMapped(container, 1000));
  EXPECT_TRUE(IdMapped(container, 65534));
  EXPECT_FALSE(IdMapped(container, 65536));
  EXPECT_FALSE(IdMapped("", 0));
}

}  // namespace
}  // namespace qvo
