#include "platform/launched_command.hpp"

namespace qvo {

// Windows has no ptrace ancestry rule to satisfy: a user's processes may read each other.
Result<std::unique_ptr<LaunchedCommand>> LaunchCommand(const std::vector<std::string>&) {
  return Error{2, "'-- COMMAND' is for Linux only; on Windows start the game on its own"};
}

}  // namespace qvo
