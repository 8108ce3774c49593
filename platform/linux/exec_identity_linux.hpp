#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvo {

// What tells one program a process runs from the next it may exec: its name, when it started
// (the number's process, not a later one of the same number), and where the kernel placed the
// program's code, stack, arguments and environment, which an exec places anew (fields 2, 22,
// 26-28 and 45-51 of /proc/PID/stat). The kernel shows the addresses only to a reader with
// ptrace access to the process; elsewhere they read 0. Nothing when the line is cut.
std::optional<std::string> ExecIdentityOf(std::string_view statLine);

// The same, of a live process; nothing when it is gone.
std::optional<std::string> ExecIdentity(int32_t pid);

}  // namespace qvo
