#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qvo {

// With CAP_SYS_PTRACE the kernel lets the applet read any user's processes. Like Windows for a
// non-administrator, it reads only its own user's: a process whose real, effective, saved and
// file-system user ids (the "Uid:" line of a /proc/PID/status text) are all the applet's.
bool OwnedByUser(std::string_view status, uid_t user);

// The rule for a live process and the applet's real user; nothing when the process is gone.
std::optional<bool> OwnedByAppletUser(int32_t pid);

}  // namespace qvo
