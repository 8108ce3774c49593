#pragma once
#include <string>

#include "platform/result.hpp"

namespace qvo {

// Keeps of the applet's privileges only what reading clients needs. Called at start-up, before
// a command is launched, so the command inherits none of them.
void LimitPrivileges();

// From here on the kernel refuses the applet any way to write to or take control of another
// process (a process's memory file opened for writing among them), and any new program; no
// file may be opened for writing but new ones it creates, and those only when it
// writesFrameFile. Run as root, the applet keeps no capability but the one that reads
// clients. Called once the command, if any, has been started (the command inherits none of
// it), and before any thread starts. A failure's code is the system's error number.
Status RefuseWritesToOtherProcesses(bool writesFrameFile);

// Keeps the LCD keyboard's node (the one named, or the one found) reachable after the
// confinement, when a keyboard plugged in again has a new node: through a helper process
// started here, which opens that node and nothing else. Called before the confinement and
// before any thread starts. Nothing to do on Windows. A failure's code is the system's error
// number; the applet then cannot open the node once confined.
Status KeepLcdNodeReachable(const std::string& namedNode);

}  // namespace qvo
