#pragma once
#include <string>

namespace qvo {

// Keeps of the applet's privileges only what reading clients needs. Called at start-up, before
// a command is launched, so the command inherits none of them.
void LimitPrivileges();

// From here on the kernel refuses the applet any way to write to or take control of another
// process, and any new program. Called once the command, if any, has been started (the
// command does not inherit the refusal). Empty, or why it failed.
std::string RefuseWritesToOtherProcesses();

}  // namespace qvo
