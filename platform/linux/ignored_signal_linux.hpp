#pragma once
#include <signal.h>

namespace qvo {

// Whether signal is ignored now. Asked before the applet sets a handler, it tells what the
// parent left ignored (nohup, a script's background job): that stays ignored.
inline bool SignalIgnored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
         current.sa_handler == SIG_IGN;
}

}  // namespace qvo
