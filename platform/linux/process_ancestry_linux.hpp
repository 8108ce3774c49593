#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace qvo {

// The parent a /proc/PID/status text names ("PPid:"); nothing when it names none.
std::optional<int32_t> ParentInStatus(std::string_view status);

// Whether ancestor is pid's parent, its parent's parent, and so on. This is the relation the
// kernel's Yama rule checks; orphans count for the nearest child subreaper above them.
bool IsDescendantOf(int32_t pid, int32_t ancestor);

}  // namespace qvo
