#pragma once

namespace qvo {

// CAP_SYS_PTRACE, for an applet given it with setcap. It stays in the permitted set and is
// effective only while a client is read. Root is left as it is.

// Drops every other capability and lowers this one. True when the applet holds it (and is not
// root) from now on; false when it has none, or on failure.
bool KeepOnlyLoweredPtraceCapability();
// Whether the last KeepOnlyLoweredPtraceCapability found it.
bool PtraceCapabilityHeld();

// Make it effective, and not; nothing when it is not held.
void RaisePtraceCapability();
void LowerPtraceCapability();

}  // namespace qvo
