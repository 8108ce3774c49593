#pragma once
#include <string>

#include "platform/result.hpp"

namespace qvo {

// Keeps of the applet's privileges only what reading clients needs. Called at start-up, before
// a command is launched, so the command inherits none of them.
void LimitPrivileges();

struct Confinement {
  std::string framePath;       // of --lcd file:, empty for none
  bool startsCommand = false;  // a game's command, started before the confinement
};

// From here on the kernel refuses the applet any way to write to or take control of another
// process (a process's memory file opened for writing among them), and any new program; it
// opens no file for writing, and creates, renames and removes none: a frame file is written
// by a process of its own that it starts here, which may create files. Run as root, the applet
// leaves uid 0 and keeps no capability but the one that reads clients (and the one that signals a
// command root started). Called once the command, if any, has been started (the command inherits
// none of it), and before any thread starts. A failure's code is the system's error number.
Status RefuseWritesToOtherProcesses(const Confinement& confinement);

// Tries the same confinement in a child process that then ends, so that a system (or a
// parent's policy) that refuses it is known before anything is started. Before any thread
// starts. The failure's message says what could not be done.
Status CheckConfinement(const Confinement& confinement);

// Keeps the LCD keyboard's node (the one named, or the one found) reachable after the
// confinement, when a keyboard plugged in again has a new node: through a helper process
// started here, which opens that node and nothing else. Called before the confinement and
// before any thread starts. Nothing to do on Windows. A failure's code is the system's error
// number; the applet then cannot open the node once confined.
Status KeepLcdNodeReachable(const std::string& namedNode);

}  // namespace qvo
