#include "app/launch_loop_host.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qvo {
namespace {

class FakeCommand final : public LaunchedCommand {
 public:
  void ForwardStopSignals() override { ++forwards; }
  bool StopSignalled() override { return stopSignalled; }
  std::optional<int> ExitStatus() override { return exitStatus; }
  bool StartedProcess(int32_t pid) override { return started.contains(pid); }

  std::optional<int> exitStatus;
  std::set<int32_t> started;
  bool stopSignalled = false;
  int forwards = 0;
};

class CountingHost final : public LoopHost {
 public:
  void Sleep(int milliseconds) override { slept += milliseconds; }
  bool StopRequested() override { return true; }
  void ReportAccessDenied(int32_t pid) override { denied.push_back(pid); }

  int slept = 0;
  std::vector<int32_t> denied;
};

ClientTable TableOf(const std::vector<int32_t>& pids) {
  ClientTable table;
  for (const int32_t pid : pids) table.clientPids[static_cast<size_t>(++table.clientCount)] = pid;
  return table;
}

// The loop ends once the command has ended and no client it started is left in a table scanned
// after that (the second call); clients it did not start do not hold it.
TEST(LaunchLoopHost, EndsWhenTheCommandHasEndedAndNoClientItStartedIsLeft) {
  struct Case {
    std::string what;
    std::optional<int> exitStatus;
    std::vector<int32_t> tablePids;
    std::set<int32_t> started;
    bool ends;
  };
  const Case cases[] = {
      {"command running, no clients", std::nullopt, {}, {}, false},
      {"command running, its client", std::nullopt, {40}, {40}, false},
      {"command ended, no clients", 0, {}, {}, true},
      {"command killed, no clients", 137, {}, {}, true},
      {"command ended, its client left behind", 0, {40}, {40}, false},
      {"command ended, its client second in the table", 7, {30, 40}, {40}, false},
      {"command ended, only clients it did not start", 0, {30, 31}, {}, true},
  };
  for (const Case& c : cases) {
    FakeCommand command;
    command.exitStatus = c.exitStatus;
    command.started = c.started;
    CountingHost base;
    const ClientTable table = TableOf(c.tablePids);
    LaunchLoopHost host(base, command, table);
    EXPECT_FALSE(host.StopRequested()) << c.what << ": the table may predate the command's end";
    EXPECT_EQ(host.StopRequested(), c.ends) << c.what;
    EXPECT_EQ(command.forwards, 2) << c.what;
  }
}

// A client that appears in the scan after the command's end was seen still holds the loop.
TEST(LaunchLoopHost, AClientInTheFirstScanAfterTheEndHoldsTheLoop) {
  FakeCommand command;
  command.exitStatus = 0;
  command.started = {40};
  CountingHost base;
  ClientTable table;
  LaunchLoopHost host(base, command, table);
  EXPECT_FALSE(host.StopRequested());
  table = TableOf({40});  // the next pass's scan
  EXPECT_FALSE(host.StopRequested());
  table = TableOf({});
  EXPECT_TRUE(host.StopRequested());
}

// A stop signal ends the loop as soon as the command has ended, without waiting for the clients
// it left; while the command runs, the signal is the command's to answer.
TEST(LaunchLoopHost, AStopSignalEndsTheLoopOnceTheCommandHasEnded) {
  struct Case {
    std::string what;
    std::optional<int> exitStatus;
    bool ends;
  };
  const Case cases[] = {
      {"command running", std::nullopt, false},
      {"command ended, its client left behind", 0, true},
      {"command ended by the forwarded signal, its client left", 128 + 15, true},
  };
  for (const Case& c : cases) {
    FakeCommand command;
    command.exitStatus = c.exitStatus;
    command.started = {40};
    command.stopSignalled = true;
    CountingHost base;
    const ClientTable table = TableOf({40});
    LaunchLoopHost host(base, command, table);
    EXPECT_EQ(host.StopRequested(), c.ends) << c.what << ": no second scan waited for";
    EXPECT_EQ(command.forwards, 1) << c.what;
  }
}

TEST(LaunchLoopHost, ASlotAboveTheCountIsNoLongerAClient) {
  FakeCommand command;
  command.exitStatus = 0;
  command.started = {40};
  CountingHost base;
  ClientTable table = TableOf({30, 40});
  table.clientCount = 1;  // 40 ended; its slot keeps the old pid
  LaunchLoopHost host(base, command, table);
  EXPECT_FALSE(host.StopRequested());
  EXPECT_TRUE(host.StopRequested());
}

TEST(LaunchLoopHost, PacingAndReportsGoToTheAppletsOwnHost) {
  FakeCommand command;
  CountingHost base;
  const ClientTable table;
  LaunchLoopHost host(base, command, table);
  host.Sleep(100);
  host.ReportAccessDenied(12);
  EXPECT_EQ(base.slept, 100);
  EXPECT_EQ(base.denied, std::vector<int32_t>{12});
  EXPECT_FALSE(host.StopRequested())
      << "the applet's own stop flag does not end a launched game's loop";
}

}  // namespace
}  // namespace qvo
