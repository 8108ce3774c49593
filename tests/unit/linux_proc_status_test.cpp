// The /proc/PID/status readings behind the ancestry and own-user rules, from literal texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/linux/exec_identity_linux.hpp"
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
  if (geteuid() != 0) {
    EXPECT_EQ(OwnedByAppletUser(getpid()), true);
  }
}

// A reader without privilege may read only a process whose permitted capabilities are a
// subset of its own: the applet's user holds none.
TEST(OwnUserRule, AProcessHoldingAnyPermittedCapabilityIsNotTheUsersOwn) {
  const std::pair<const char*, bool> cases[] = {
      {"CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\n", true},
      {"CapPrm:\t0000000000000400\nCapEff:\t0000000000000000\n", false},  // ambient, say
      {"CapPrm:\t000001ffffffffff\n", false},
      {"CapPrm:\t8000000000000000\n", false},
      {"CapPrm:\t\n", false},
      {"CapInh:\t0000000000000000\n", false},  // not told
  };
  for (const auto& [status, none] : cases) {
    EXPECT_EQ(HoldsNoPermittedCapability(status), none) << status;
  }
}

// Fields 3 to 52 of a stat line, each its number, with field n set to value.
std::string StatLine(const std::string& name, int field, const std::string& value) {
  std::string line = "4242 (" + name + ")";
  for (int n = 3; n <= 52; ++n) line += " " + (n == field ? value : std::to_string(n));
  return line + "\n";
}

// An exec gives a process a new name, new places for its code, stack, arguments and
// environment; the counters that change as it runs are no part of who it is.
TEST(ExecIdentity, ChangesWithTheProgramRunAndNotWithTheCounters) {
  const auto base = ExecIdentityOf(StatLine("qvo_client.exe", 0, ""));
  ASSERT_TRUE(base.has_value());
  for (const int field : {22, 26, 27, 28, 45, 46, 47, 48, 49, 50, 51}) {
    EXPECT_NE(ExecIdentityOf(StatLine("qvo_client.exe", field, "999999")), base) << field;
  }
  EXPECT_NE(ExecIdentityOf(StatLine("fake-client", 0, "")), base);
  for (const int field : {3, 10, 14, 15, 20, 24, 52}) {
    EXPECT_EQ(ExecIdentityOf(StatLine("qvo_client.exe", field, "999999")), base) << field;
  }
  EXPECT_TRUE(ExecIdentityOf(StatLine("a) (b", 0, "")).has_value()) << "a name with ') ('";
  EXPECT_EQ(ExecIdentityOf("4242 (qvo_client.exe) S 1 2 3"), std::nullopt) << "cut";
  EXPECT_EQ(ExecIdentityOf(""), std::nullopt);
}

}  // namespace
}  // namespace qvo
