#include "app/launch_loop_host.hpp"

namespace qvo {

bool LaunchLoopHost::StopRequested() {
  command_.ForwardStopSignals();
  if (!command_.ExitStatus()) return false;
  return !StartedClientLeft();
}

bool LaunchLoopHost::StartedClientLeft() {
  for (int32_t slot = 1; slot <= clients_.clientCount && slot <= kMaxClients; ++slot) {
    if (command_.StartedProcess(clients_.clientPids[static_cast<size_t>(slot)])) return true;
  }
  return false;
}

}  // namespace qvo
