#include "platform/linux/group_signal_witness_linux.hpp"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvo {
namespace {

constexpr int kReportFd = 3;
constexpr int kLifeFd = 4;
// Matched by neither `pkill qvo-lcd` nor `killall qvo-lcd`: a signal meant for the applet
// alone must not reach the witness too, or it would pass for one sent to the whole group.
constexpr char kName[] = "qvo-sigwitness";

// The length of this process's argument strings, as the kernel shows them.
size_t ArgumentsLength() {
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t length = 0;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) length += static_cast<size_t>(got);
  close(fd);
  return length;
}

// The witness is a copy of the applet: its command line, read by `pkill -f`, is the applet's
// until the strings the kernel shows for it (starting at argv[0]) are overwritten.
void RenameTo(const char* name, size_t argumentsLength) {
  prctl(PR_SET_NAME, name);
  if (argumentsLength <= std::strlen(name)) return;
  std::memset(program_invocation_name, 0, argumentsLength);
  std::memcpy(program_invocation_name, name, std::strlen(name));
}

void Report(int signal) {
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(kReportFd, &number, 1);
}

// Only its two pipe ends stay open, at known numbers.
void KeepOnlyPipes(int report, int life) {
  const int reportCopy = fcntl(report, F_DUPFD, 100);
  const int lifeCopy = fcntl(life, F_DUPFD, 100);
  dup2(reportCopy, kReportFd);
  dup2(lifeCopy, kLifeFd);
  for (int fd = 0; fd < kReportFd; ++fd) close(fd);
  close_range(kLifeFd + 1, ~0U, 0);
}

// The forked witness: strict seccomp leaves it read, write and the return from its handler;
// it ends when the applet's end of the life pipe closes (or when the applet dies).
[[noreturn]] void RunWitness(pid_t applet, int report, int life, const sigset_t& stopSignals,
                             size_t argumentsLength) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != applet) syscall(SYS_exit, 0);
  RenameTo(kName, argumentsLength);
  KeepOnlyPipes(report, life);
  struct sigaction action {};
  action.sa_handler = Report;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&stopSignals, signal) == 1) sigaction(signal, &action, nullptr);
  }
  sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr);
  prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT);
  char byte = 0;
  while (read(kLifeFd, &byte, 1) != 0) {
  }
  syscall(SYS_exit, 0);
  __builtin_unreachable();
}

}  // namespace

std::unique_ptr<GroupSignalWitness> GroupSignalWitness::Start(const sigset_t& stopSignals) {
  int report[2];
  int life[2];
  if (pipe2(report, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(life, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return nullptr;
  }
  const pid_t applet = getpid();
  const size_t argumentsLength = ArgumentsLength();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &stopSignals, &previous);
  const pid_t pid = fork();
  if (pid == 0) RunWitness(applet, report[1], life[0], stopSignals, argumentsLength);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(report[1]);
  close(life[0]);
  if (pid < 0) {
    close(report[0]);
    close(life[1]);
    return nullptr;
  }
  fcntl(report[0], F_SETFL, O_NONBLOCK);
  return std::unique_ptr<GroupSignalWitness>(new GroupSignalWitness(report[0], life[1]));
}

GroupSignalWitness::~GroupSignalWitness() {
  close(reports_);
  close(life_);
}

bool GroupSignalWitness::TakeReports(int waitMilliseconds) {
  pollfd entry{reports_, POLLIN, 0};
  if (poll(&entry, 1, waitMilliseconds) <= 0) return false;
  unsigned char numbers[64];
  const ssize_t got = read(reports_, numbers, sizeof numbers);
  if (got == 0) gone_ = true;
  for (ssize_t i = 0; i < got; ++i) {
    if (numbers[i] < NSIG) ++reported_[numbers[i]];
  }
  return got > 0;
}

// Reports read in an earlier round came before the applet's own signal (each round takes
// the applet's signals after reading): they were the witness's alone. Those that came since
// the last round may go with a signal of this round.
void GroupSignalWitness::StartRound() {
  reported_.fill(0);
  while (TakeReports(0)) {
  }
}

// Both got the signal from one kill, so the witness's report follows soon; a signal sent to
// the applet alone costs the wait. A witness that is gone (killed) witnesses nothing.
bool GroupSignalWitness::AlsoReceived(int signal, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    TakeReports(static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (reported_[static_cast<size_t>(signal)] > 0 || gone_ || left.count() <= 0) break;
  }
  const bool received = reported_[static_cast<size_t>(signal)] > 0;
  reported_[static_cast<size_t>(signal)] = 0;
  return received;
}

}  // namespace qvo
