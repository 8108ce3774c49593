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

// Every one of the four user ids must be the applet's: a set-user-id program, or one that took
// on another identity for a moment, is not the user's own.
TEST(OwnUserRule, AllFourUserIdsMustBeTheAppletUsers) {
  struct Case {
    std::string uidLine;
    bool owned;
  };
  const Case cases[] = {
      {"Uid:\t1000\t1000\t1000\t1000\n", true},
      {"Uid:\t1001\t1001\t1001\t1001\n", false},
      {"Uid:\t1000\t0\t0\t0\n", false},
      {"Uid:\t0\t1000\t1000\t1000\n", false},
      {"Uid:\t1000\t1000\t0\t1000\n", false},
      {"Uid:\t1000\t1000\t1000\t0\n", false},
      {"Uid:\t1000\t1000\t1000\n", false},
      {"Uid:\t1000\t1000\t1000\t1000\t5\n", false},
      {"Uid:\t10000\t10000\t10000\t10000\n", false},
      {"Gid:\t1000\t1000\t1000\t1000\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OwnedByUser(c.uidLine, 1000), c.owned) << c.uidLine;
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
