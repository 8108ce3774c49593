#include "platform/launched_command.hpp"

namespace qvo {

// Windows has no ptrace ancestry rule to satisfy: a user's processes may read each other.
LaunchResult LaunchCommand(const std::vector<std::string>&) {
  return {nullptr, 2, "'-- COMMAND' is for Linux only; on Windows start the game on its own"};
}

}  // namespace qvo
