// The /proc/PID/status readings behind the ancestry and own-user rules, from literal texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/linux/own_user_rule_linux.hpp"
#include "platform/linux/proc_status_linux.hpp"
#include "platform/linux/process_ancestry_linux.hpp"

namespace qvo {
namespace {

constexpr const char* kStatus =
    "Name:\tqvo_client.exe\n"
    "Umask:\t0022\n"
    "State:\tS (sleeping)\n"
    "Tgid:\t812\n"
    "Pid:\t812\n"
    "PPid:\t640\n"
    "TracerPid:\t0\n"
    "Uid:\t1000\t1000\t1000\t1000\n"
    "Gid:\t1000\t1000\t1000\t1000\n";

TEST(ProcStatus, FieldsAreFoundByTheirWholeName) {
  EXPECT_EQ(StatusField(kStatus, "PPid"), "640");
  EXPECT_EQ(StatusField(kStatus, "Pid"), "812");
  EXPECT_EQ(StatusField(kStatus, "Name"), "qvo_client.exe");
  EXPECT_EQ(StatusField(kStatus, "Uid"), "1000\t1000\t1000\t1000");
  EXPECT_FALSE(StatusField(kStatus, "Tracer"));
  EXPECT_FALSE(StatusField(kStatus, "CapEff"));
  EXPECT_FALSE(StatusField("", "PPid"));
}

// A process names itself freely, but the kernel escapes a line end in its name, so a name can
// never pose as a later line; the first line of a field is the one that counts.
TEST(ProcStatus, TheParentIsTheFirstWholeNumberAfterPPid) {
  struct Case {
    std::string status;
    std::optional<int32_t> parent;
  };
  const Case cases[] = {
      {kStatus, 640},
      {"Name:\tx\\nPPid:\t1\nPPid:\t77\n", 77},
      {"PPid:\t0\n", 0},
      {"PPid:\t\n", std::nullopt},
      {"PPid:\t-3\n", std::nullopt},
      {"PPid:\t12x\n", std::nullopt},
      {"PPid:\t99999999999\n", std::nullopt},
      {"Name:\tsh\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParentInStatus(c.status), c.parent) << c.status;
}

// Every one of the four user ids must be the applet's user and every one of the four group
// ids its group: a set-user-id or set-group-id program, or one that took on another identity
// for a moment, is not the user's own.
TEST(OwnUserRule, AllFourUserIdsAndAllFourGroupIdsMustBeTheAppletsOwn) {
  const std::string ownGroup = "Gid:\t100\t100\t100\t100\n";
  const std::string ownUser = "Uid:\t1000\t1000\t1000\t1000\n";
  struct Case {
    std::string status;
    bool owned;
  };
  const Case cases[] = {
      {ownUser + ownGroup, true},
      {"Name:\tqvo_client.exe\n" + ownUser + ownGroup + "FDSize:\t64\n", true},
      {"Uid:\t1001\t1001\t1001\t1001\n" + ownGroup, false},
      {"Uid:\t1000\t0\t0\t0\n" + ownGroup, false},
      {"Uid:\t0\t1000\t1000\t1000\n" + ownGroup, false},
      {"Uid:\t1000\t1000\t0\t1000\n" + ownGroup, false},
      {"Uid:\t1000\t1000\t1000\t0\n" + ownGroup, false},
      {"Uid:\t1000\t1000\t1000\n" + ownGroup, false},
      {"Uid:\t1000\t1000\t1000\t1000\t5\n" + ownGroup, false},
      {"Uid:\t10000\t10000\t10000\t10000\n" + ownGroup, false},
      {ownUser, false},
      {ownGroup, false},
      {ownUser + "Gid:\t100\t1234\t1234\t1234\n", false},  // set-group-id
      {ownUser + "Gid:\t1234\t100\t100\t100\n", false},
      {ownUser + "Gid:\t100\t100\t1234\t100\n", false},
      {ownUser + "Gid:\t100\t100\t100\t1234\n", false},
      {ownUser + "Gid:\t100\t100\t100\n", false},
      {ownUser + "Gid:\t100\t100\t100\t100\t7\n", false},
      {ownUser + "Gid:\t100\t100\t100\tx\n", false},
      {ownUser + "Gid:\t1000\t1000\t1000\t1000\n", false},  // the user's id is no group id
  };
  for (const Case& c : cases) EXPECT_EQ(OwnedByUser(c.status, 1000, 100), c.owned) << c.status;
}

TEST(ProcessAncestry, ThisProcessDescendsFromItsParentAndNotFromItself) {
  EXPECT_TRUE(IsDescendantOf(getpid(), getppid()));
  EXPECT_FALSE(IsDescendantOf(getpid(), getpid()));
  EXPECT_FALSE(IsDescendantOf(getppid(), getpid()));
  EXPECT_FALSE(IsDescendantOf(0, getpid()));
  EXPECT_EQ(OwnedByAppletUser(getpid()), true);
}

}  // namespace
}  // namespace qvo
