#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvo {

// /proc/PID/status of a process; nothing when it is gone.
std::optional<std::string> ReadProcStatus(int32_t pid);

// The value of one "Name:\tvalue" line of such a text, without the name and the white space.
std::optional<std::string_view> StatusField(std::string_view status, std::string_view name);

}  // namespace qvo
