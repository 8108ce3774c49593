#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace qvo {

// The game's command, started by the applet as its child so that the applet is an ancestor of
// the game's processes and may read them without any privilege.
class LaunchedCommand {
 public:
  virtual ~LaunchedCommand() = default;
  // Passes the stop signals the applet received since the last call on to the command, save
  // those that reached the command already (sent to the whole process group, say).
  virtual void ForwardStopSignals() = 0;
  // Whether a stop signal has reached the applet since the command was started.
  virtual bool StopSignalled() = 0;
  // Reaps every ended child; the command's exit status once it has ended (128+signal when a
  // signal ended it), nothing while it runs.
  virtual std::optional<int> ExitStatus() = 0;
  // Whether pid is alive and the command or one of the processes it left behind.
  virtual bool StartedProcess(int32_t pid) = 0;
};

// Starts command (searched in PATH) with the applet's standard streams and the environment
// the applet was started with. From then on SIGINT, SIGTERM and SIGHUP no longer stop the
// applet at once: they go on to the command. Those the applet's parent left ignored stay
// ignored, for both. A failure's code is the exit code to end with: 127 not found, 126 not
// executable (2 where the system cannot start one).
Result<std::unique_ptr<LaunchedCommand>> LaunchCommand(const std::vector<std::string>& command);

}  // namespace qvo
