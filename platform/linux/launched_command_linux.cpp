// The game's command as the applet's child. The applet is a child subreaper, so processes the
// command leaves behind (launchers fork and exit) stay its descendants, as Yama asks of a
// reader without privileges; it reaps them as they end.
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/launched_command.hpp"
#include "platform/linux/group_signal_witness_linux.hpp"
#include "platform/linux/ignored_signal_linux.hpp"
#include "platform/linux/original_environment_linux.hpp"
#include "platform/linux/proc_status_linux.hpp"
#include "platform/linux/process_ancestry_linux.hpp"

namespace qvo {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// How long a stop signal waits for the witness's report before it goes on to the command.
constexpr auto kWitnessWait = std::chrono::milliseconds(100);

// Bit n: signal n arrived and waits to be passed on.
volatile sig_atomic_t pendingSignals = 0;
volatile sig_atomic_t stopSignalled = 0;

void OnStopSignal(int signal) {
  pendingSignals = pendingSignals | (1 << signal);
  stopSignalled = 1;
}

// No SA_RESTART: the loop's sleep returns at once, so a signal is passed on within a pass.
// The handler blocks the others, so none of them interrupts its update of the set. Returns
// the signals now handled: a signal the parent left ignored stays ignored, for the applet and,
// through exec, for the command.
sigset_t InstallForwardingHandlers() {
  sigset_t handled;
  sigemptyset(&handled);
  for (const int signal : kStopSignals) {
    if (!SignalIgnored(signal)) sigaddset(&handled, signal);
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = handled;
  for (const int signal : kStopSignals) {
    if (sigismember(&handled, signal) == 1) sigaction(signal, &action, nullptr);
  }
  return handled;
}

// Left ignored, the kernel would reap the children itself and waitpid would never see the
// command end.
void TakeBackChildEnds() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &action, nullptr);
}

// A zombie has ended; only its parent's wait is missing.
bool Ended(const std::string& status) {
  const auto state = StatusField(status, "State");
  return !state || state->empty() || state->front() == 'Z' || state->front() == 'X';
}

int StatusOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1;
}

sig_atomic_t TakePendingSignals(const sigset_t& handled) {
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  const sig_atomic_t pending = pendingSignals;
  pendingSignals = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return pending;
}

class LinuxLaunchedCommand final : public LaunchedCommand {
 public:
  LinuxLaunchedCommand(pid_t pid, const sigset_t& handled,
                       std::unique_ptr<GroupSignalWitness> witness)
      : pid_(pid), handled_(handled), witness_(std::move(witness)) {}

  // The command stays unreaped until ExitStatus sees it end, so its number cannot name
  // another process when a signal is sent.
  void ForwardStopSignals() override {
    if (witness_) witness_->StartRound();
    const sig_atomic_t pending = TakePendingSignals(handled_);
    if (exitStatus_) return;
    for (const int signal : kStopSignals) {
      if ((pending & (1 << signal)) && !ReachedCommandAlready(signal)) kill(pid_, signal);
    }
  }

  bool StopSignalled() override { return stopSignalled != 0; }

  std::optional<int> ExitStatus() override {
    int waitStatus = 0;
    pid_t ended = 0;
    while ((ended = waitpid(-1, &waitStatus, WNOHANG)) > 0) {
      if (ended == pid_) exitStatus_ = StatusOf(waitStatus);
    }
    return exitStatus_;
  }

  bool StartedProcess(int32_t pid) override {
    const auto status = ReadProcStatus(pid);
    if (!status || Ended(*status)) return false;
    return IsDescendantOf(pid, getpid());
  }

 private:
  // The witness got it too, and the command is still in the applet's process group.
  bool ReachedCommandAlready(int signal) {
    return witness_ && witness_->AlsoReceived(signal, kWitnessWait) && getpgid(pid_) == getpgrp();
  }

  pid_t pid_;
  sigset_t handled_;
  std::unique_ptr<GroupSignalWitness> witness_;
  std::optional<int> exitStatus_;
};

// As shells answer: 127 when there is no such command, 126 when it cannot be run.
Error Refused(const std::string& name, int error) {
  const int code = (error == ENOENT || error == ENOTDIR) ? 127 : 126;
  return {code, "cannot start '" + name + "': " + std::strerror(error)};
}

// The child starts with the signal handling the applet was given: no mask, the handled
// signals back to their default, what was ignored still ignored.
int SpawnDefaults(posix_spawnattr_t& attributes, const sigset_t& handled) {
  sigset_t none;
  sigemptyset(&none);
  int error = posix_spawnattr_init(&attributes);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &handled);
  if (!error)
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  return error;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The child of posix_spawnp reports a failed exec back as its result.
int Spawn(std::vector<std::string> command, const sigset_t& handled, pid_t& pid) {
  std::vector<std::string> environment = EnvironmentForCommand();
  const std::vector<char*> argv = Pointers(command);
  const std::vector<char*> envp = Pointers(environment);
  posix_spawnattr_t attributes;
  int error = SpawnDefaults(attributes, handled);
  if (!error) error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace

Result<std::unique_ptr<LaunchedCommand>> LaunchCommand(const std::vector<std::string>& command) {
  if (command.empty()) return Refused("", ENOENT);
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    return Error{126, std::string("cannot become the reaper of the game's processes: ") +
                          std::strerror(errno)};
  }
  TakeBackChildEnds();
  const sigset_t handled = InstallForwardingHandlers();
  std::unique_ptr<GroupSignalWitness> witness;
  if (!sigisemptyset(&handled)) witness = GroupSignalWitness::Start(handled);
  pid_t pid = 0;
  if (const int error = Spawn(command, handled, pid)) return Refused(command.front(), error);
  return std::unique_ptr<LaunchedCommand>(
      std::make_unique<LinuxLaunchedCommand>(pid, handled, std::move(witness)));
}

}  // namespace qvo
