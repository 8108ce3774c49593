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
#include <initializer_list>

#include "platform/launched_command.hpp"
#include "platform/linux/proc_status_linux.hpp"
#include "platform/linux/process_ancestry_linux.hpp"

extern char** environ;

namespace qvo {
namespace {

constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Bit n: signal n arrived and waits to be passed on.
volatile sig_atomic_t pendingSignals = 0;

// A signal the terminal sent (Ctrl-C, hang-up) reached the command's process group, and so the
// command, already: passing it on again would deliver it twice.
void OnForwardedSignal(int signal, siginfo_t* info, void*) {
  if (info && info->si_code == SI_KERNEL) return;
  pendingSignals = pendingSignals | (1 << signal);
}

sigset_t ForwardedSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kForwardedSignals) sigaddset(&set, signal);
  return set;
}

// No SA_RESTART: the loop's sleep returns at once, so a signal is passed on within a pass.
// The handler blocks the other two, so none of them interrupts its update of the set.
void InstallForwardingHandlers() {
  struct sigaction action {};
  action.sa_sigaction = OnForwardedSignal;
  action.sa_flags = SA_SIGINFO;
  action.sa_mask = ForwardedSignalSet();
  for (const int signal : kForwardedSignals) sigaction(signal, &action, nullptr);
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

class LinuxLaunchedCommand final : public LaunchedCommand {
 public:
  explicit LinuxLaunchedCommand(pid_t pid) : pid_(pid) {}

  // The command stays unreaped until ExitStatus sees it end, so its number cannot name
  // another process when a signal is sent.
  void ForwardStopSignals() override {
    const sigset_t blocked = ForwardedSignalSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    const sig_atomic_t pending = pendingSignals;
    pendingSignals = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (exitStatus_) return;
    for (const int signal : kForwardedSignals) {
      if (pending & (1 << signal)) kill(pid_, signal);
    }
  }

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
  pid_t pid_;
  std::optional<int> exitStatus_;
};

// As shells answer: 127 when there is no such command, 126 when it cannot be run.
LaunchResult Refused(const std::string& name, int error) {
  const int code = (error == ENOENT || error == ENOTDIR) ? 127 : 126;
  return {nullptr, code, "cannot start '" + name + "': " + std::strerror(error)};
}

// The child starts with the signal handling a fresh process has.
int SpawnDefaults(posix_spawnattr_t& attributes) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t handled = ForwardedSignalSet();
  sigaddset(&handled, SIGPIPE);
  int error = posix_spawnattr_init(&attributes);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &handled);
  if (!error) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  return error;
}

// The child of posix_spawnp reports a failed exec back as its result.
int Spawn(const std::vector<std::string>& command, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  int error = SpawnDefaults(attributes);
  if (!error) error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace

LaunchResult LaunchCommand(const std::vector<std::string>& command) {
  if (command.empty()) return Refused("", ENOENT);
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    return {nullptr, 126, std::string("cannot become the reaper of the game's processes: ") + std::strerror(errno)};
  }
  InstallForwardingHandlers();
  pid_t pid = 0;
  if (const int error = Spawn(command, pid)) return Refused(command.front(), error);
  return {std::make_unique<LinuxLaunchedCommand>(pid), 0, {}};
}

}  // namespace qvo
