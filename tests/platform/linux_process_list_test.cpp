// The Linux process list against real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/linux/open_file_limit_linux.hpp"
#include "platform/linux/process_list_linux.hpp"

namespace qvo {
namespace {

// A child that renames itself when told to and ends when told again.
class RenamingChild {
 public:
  // The pipe must exist before the fork so that both sides share it. If it cannot be made, pid_
  // stays -1 and End does nothing.
  RenamingChild() {
    if (pipe(commands_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child drops its copy of the write end. If it kept it, its read would never see the
      // pipe close, and End would wait for ever.
      close(commands_[1]);
      char command = 0;
      prctl(PR_SET_NAME, "first-name");
      // One byte 'r' renames the child. When the parent closes the pipe, read returns 0 and the
      // loop ends.
      while (read(commands_[0], &command, 1) == 1 && command == 'r')
        prctl(PR_SET_NAME, "second-name");
      // _exit leaves without running the exit handlers inherited from the test program.
      _exit(0);
    }
    close(commands_[0]);
  }
  ~RenamingChild() { End(); }
  pid_t Pid() const { return pid_; }
  void Rename() { ASSERT_EQ(write(commands_[1], "r", 1), 1); }
  // Closing the write end is the order to end, and waitpid then reaps the child so that its PID
  // leaves the system's list. Setting pid_ to -1 makes the destructor's later call do nothing.
  void End() {
    if (pid_ <= 0) return;
    close(commands_[1]);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int commands_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Polls because the child renames itself in its own time: up to 200 reads, 5 ms apart, so about
// one second of waiting. Returns the last name read, wanted or not.
std::string NameWithin(LinuxProcessList& processes, pid_t pid, const std::string& wanted) {
  std::string name;
  for (int attempt = 0; attempt < 200 && name != wanted; ++attempt) {
    name = processes.ProcessName(pid);
    if (name != wanted) usleep(5000);
  }
  return name;
}

TEST(LinuxProcessList, ListsRunningProcessesInNumberOrderWithTheirTaskNames) {
  LinuxProcessList processes(RaiseOpenFileLimit(0));
  RenamingChild child;
  std::vector<int32_t> ids;
  processes.EnumerateProcesses(ids);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_NE(std::find(ids.begin(), ids.end(), getpid()), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), child.Pid()), ids.end());
  EXPECT_EQ(NameWithin(processes, child.Pid(), "first-name"), "first-name");
  EXPECT_EQ(processes.ProcessName(0), "");
  EXPECT_EQ(processes.ProcessName(-5), "");
}

TEST(LinuxProcessList, ListsByNameExactlyTheProcessesThatBearItNow) {
  LinuxProcessList processes(RaiseOpenFileLimit(0));
  RenamingChild child;
  ASSERT_EQ(NameWithin(processes, child.Pid(), "first-name"), "first-name");
  std::vector<int32_t> ids;
  // The child's name is already confirmed here, so a missing PID cannot come from asking too
  // early.
  processes.ListProcessesNamed("first-name", ids);
  EXPECT_NE(std::find(ids.begin(), ids.end(), child.Pid()), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), getpid()), ids.end());
  // One letter short of the real name: only a whole match counts. The same vector is passed again,
  // so the PID found before must also be gone from it.
  processes.ListProcessesNamed("first-nam", ids);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), child.Pid()), ids.end());
  child.Rename();
  ASSERT_EQ(NameWithin(processes, child.Pid(), "second-name"), "second-name");
  processes.ListProcessesNamed("first-name", ids);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), child.Pid()), ids.end());
}

TEST(LinuxProcessList, ANameIsReadAfreshInEveryScan) {
  LinuxProcessList processes(RaiseOpenFileLimit(0));
  RenamingChild child;
  // Reads the first name before the change, so a name remembered from that read would fail the
  // second wait.
  ASSERT_EQ(NameWithin(processes, child.Pid(), "first-name"), "first-name");
  child.Rename();
  EXPECT_EQ(NameWithin(processes, child.Pid(), "second-name"), "second-name");
}

TEST(LinuxProcessList, AnEndedProcessHasNoNameAndItsNameFileIsClosedAtTheNextListing) {
  LinuxProcessList processes(RaiseOpenFileLimit(0));
  RenamingChild child;
  // Copied now because End sets the child's own pid_ to -1.
  const pid_t pid = child.Pid();
  ASSERT_EQ(NameWithin(processes, pid, "first-name"), "first-name");
  const size_t openWhileRunning = processes.OpenNameFiles();
  EXPECT_GE(openWhileRunning, 1u);
  child.End();
  EXPECT_EQ(processes.ProcessName(pid), "");
  std::vector<int32_t> ids;
  processes.EnumerateProcesses(ids);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), pid), ids.end());
  EXPECT_LT(processes.OpenNameFiles(), openWhileRunning);
}

TEST(LinuxProcessList, KeepsNoMoreNameFilesThanThereAreProcesses) {
  LinuxProcessList processes(RaiseOpenFileLimit(0));
  std::vector<int32_t> ids;
  // Three rounds over the same processes: opening a new file for each read would leave about three
  // times as many open as there are PIDs.
  for (int scan = 0; scan < 3; ++scan) {
    processes.EnumerateProcesses(ids);
    for (const int32_t pid : ids) processes.ProcessName(pid);
  }
  EXPECT_LE(processes.OpenNameFiles(), ids.size());
  EXPECT_GT(processes.OpenNameFiles(), 0u);
}

}  // namespace
}  // namespace qvo
