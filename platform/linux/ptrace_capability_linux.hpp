#pragma once
#include <string>

#include "platform/result.hpp"

namespace qvo {

// CAP_SYS_PTRACE, for an applet given it with setcap. It stays in the permitted set and is
// effective only while a client is read.

// Run as root: leaves uid 0 (see LeaveRoot) keeping CAP_SYS_PTRACE alone, effective, in every
// set (bounding, permitted, effective; inheritable and ambient empty), and CAP_KILL beside it
// when it signals a command started as root; so it reads every client, owns no file of root's
// and can do nothing else a capability grants. Nothing when not root. A failure's code is the
// first error number.
Status KeepOnlyPtraceCapabilityAsRoot(bool signalsRootsCommand);

// Drops every other capability and lowers this one. True when the applet holds it (and is not
// root) from now on; false when it has none, or on failure.
bool KeepOnlyLoweredPtraceCapability();
// Whether the last KeepOnlyLoweredPtraceCapability found it.
bool PtraceCapabilityHeld();

// Make it effective, and not; nothing when it is not held.
void RaisePtraceCapability();
void LowerPtraceCapability();

}  // namespace qvo
