#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

// Where the kernel placed a process's environment strings (env_start, env_end).
struct EnvironmentBounds {
  uint64_t start = 0;
  uint64_t end = 0;
};

// Fields 50 and 51 of a /proc/PID/stat line. The name in parentheses may hold spaces and
// ')', so fields are counted from the last ')'. Nothing when they are missing or zero (the
// kernel shows zeros to a reader that may not see them).
std::optional<EnvironmentBounds> EnvironmentBoundsOf(std::string_view statLine);

// The NUL-terminated strings of an environment block, in order.
std::vector<std::string> SplitEnvironment(std::string_view block);

// The environment this process was started with, read back from its own memory: the C
// library's secure mode (file capabilities, set-user-id) drops entries from `environ`, not
// the strings. Nothing when they cannot be read.
std::optional<std::vector<std::string>> OriginalEnvironment();

// What a command this process starts gets: the environment the process was started with.
std::vector<std::string> EnvironmentForCommand();

}  // namespace qvo
