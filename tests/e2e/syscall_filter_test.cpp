// Each call the applet's system-call filter refuses: made in a fresh process once without the
// filter (it works: the refusal is the filter's doing) and once with it (EPERM).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/linux/syscall_filter_linux.hpp"

namespace qvo {
namespace {

// Exit codes of the process that makes the call.
constexpr int kCallWorked = 0;
constexpr int kCallRefused = 10;  // -1 with EPERM
constexpr int kCallFailedOtherwise = 11;
constexpr int kFilterFailed = 12;

// A process that only waits; the target of the calls on other processes.
pid_t StartSleeper() {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  return pid;
}

int Outcome(long result) {
  if (result >= 0) return kCallWorked;
  return errno == EPERM ? kCallRefused : kCallFailedOtherwise;
}

int WriteToAnotherProcess() {
  static char target = 'a';  // the same address in the forked target
  const pid_t other = StartSleeper();
  char source = 'b';
  iovec local{&source, 1};
  iovec remote{&target, 1};
  const int outcome = Outcome(process_vm_writev(other, &local, 1, &remote, 1, 0));
  kill(other, SIGKILL);
  return outcome;
}

int TraceAnotherProcess() {
  const pid_t other = StartSleeper();
  const int outcome = Outcome(ptrace(PTRACE_SEIZE, other, nullptr, nullptr));
  kill(other, SIGKILL);
  return outcome;
}

// /bin/true ends with 0 when it runs.
int RunAnotherProgram() {
  char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
  execv(argv[0], argv);
  return Outcome(-1);
}

int StealADescriptor() {
  const pid_t other = StartSleeper();
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, other, 0));
  const int outcome = pidfd < 0 ? kCallFailedOtherwise : Outcome(syscall(SYS_pidfd_getfd, pidfd, 0, 0));
  kill(other, SIGKILL);
  return outcome;
}

int InFreshProcess(bool filtered, const std::function<int()>& call) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (filtered && !InstallSyscallFilter().empty()) _exit(kFilterFailed);
    _exit(call());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(SyscallFilter, RefusesEachWayToWriteToOrControlAnotherProcessOrRunAProgram) {
  struct Case {
    std::string call;
    std::function<int()> make;
  };
  const Case cases[] = {{"process_vm_writev", WriteToAnotherProcess},
                        {"ptrace", TraceAnotherProcess},
                        {"execve", RunAnotherProgram},
                        {"pidfd_getfd", StealADescriptor}};
  for (const Case& c : cases) {
    EXPECT_EQ(InFreshProcess(false, c.make), kCallWorked) << c.call << " without the filter";
    EXPECT_EQ(InFreshProcess(true, c.make), kCallRefused) << c.call << " under the filter";
  }
}

// What the applet does all day still works under the filter: reading another process.
TEST(SyscallFilter, LetsTheAppletReadAnotherProcess) {
  const auto read = [] {
    static char target = 'a';
    const pid_t other = StartSleeper();
    char copy = 0;
    iovec local{&copy, 1};
    iovec remote{&target, 1};
    const int outcome = Outcome(process_vm_readv(other, &local, 1, &remote, 1, 0));
    kill(other, SIGKILL);
    return outcome == kCallWorked && copy == 'a' ? kCallWorked : kCallFailedOtherwise;
  };
  EXPECT_EQ(InFreshProcess(true, read), kCallWorked);
}

}  // namespace
}  // namespace qvo
