#include "platform/linux/group_signal_witness_linux.hpp"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qvo {
namespace {

constexpr int kReportFd = 3;
constexpr int kLifeFd = 4;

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
[[noreturn]] void RunWitness(pid_t applet, int report, int life, const sigset_t& stopSignals) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != applet) syscall(SYS_exit, 0);
  prctl(PR_SET_NAME, "qvo-lcd-witness");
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
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &stopSignals, &previous);
  const pid_t pid = fork();
  if (pid == 0) RunWitness(applet, report[1], life[0], stopSignals);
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

void GroupSignalWitness::TakeReports(int waitMilliseconds) {
  pollfd entry{reports_, POLLIN, 0};
  if (poll(&entry, 1, waitMilliseconds) <= 0) return;
  unsigned char numbers[64];
  const ssize_t got = read(reports_, numbers, sizeof numbers);
  if (got == 0) gone_ = true;
  for (ssize_t i = 0; i < got; ++i) {
    if (numbers[i] < NSIG) ++reported_[numbers[i]];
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
