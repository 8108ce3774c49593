#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qvo {

// With CAP_SYS_PTRACE the kernel lets the applet read any process. It reads only what the
// kernel would let its user read without it (Yama aside): a process whose real, effective,
// saved and file-system user ids (the "Uid:" line of a /proc/PID/status text) are all the
// applet's real user and whose four group ids ("Gid:") are all its real group. A set-user-id
// or set-group-id program started by the user is not the user's own.
bool OwnedByUser(std::string_view status, uid_t user, gid_t group);

// The kernel lets a reader without privilege read only a process whose permitted capabilities
// ("CapPrm:") are a subset of its own; the applet's user holds none without the one it was
// given, so a process holding any (an ambient one, say) is not its own.
bool HoldsNoPermittedCapability(std::string_view status);

// The rule for a live process and the applet's real user and group, which also asks that the
// process be dumpable (the kernel gives the files in /proc/PID of one that is not to root) and
// hold no permitted capability; nothing when the process is gone.
std::optional<bool> OwnedByAppletUser(int32_t pid);

}  // namespace qvo
