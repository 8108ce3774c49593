#include "app/launch_loop_host.hpp"

namespace qvo {

// The table is the last pass's: a client started just before the command ended may be missing
// from it, so the verdict waits for one pass that scanned after the end was seen. A stop
// signal ends the loop without waiting for clients the command left behind.
bool LaunchLoopHost::StopRequested() {
  command_.ForwardStopSignals();
  if (!command_.ExitStatus()) return false;
  if (command_.StopSignalled()) return true;
  if (!scannedSinceCommandEnded_) {
    scannedSinceCommandEnded_ = true;
    return false;
  }
  return !StartedClientLeft();
}

bool LaunchLoopHost::StartedClientLeft() {
  for (int32_t slot = 1; slot <= clients_.clientCount && slot <= kMaxClients; ++slot) {
    if (command_.StartedProcess(clients_.clientPids[static_cast<size_t>(slot)])) return true;
  }
  return false;
}

}  // namespace qvo
