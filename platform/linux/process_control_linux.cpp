#ifndef __linux__
#error "process_control_linux.cpp is the Linux implementation"
#endif
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/linux/ignored_signal_linux.hpp"
#include "platform/process_control.hpp"

namespace qvo {
namespace {

volatile sig_atomic_t stopRequested = 0;

void OnStopSignal(int) { stopRequested = 1; }

}  // namespace

// No SA_RESTART: the pacing sleep returns at once, so the loop ends within a pass. A signal
// the parent left ignored (nohup, a shell's background job) stays ignored.
void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (!SignalIgnored(signal)) sigaction(signal, &action, nullptr);
  }
}

bool StopRequested() { return stopRequested != 0; }

void RequestStop() { stopRequested = 1; }

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0 || StopRequested()) return;
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&wait, nullptr);
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace qvo
