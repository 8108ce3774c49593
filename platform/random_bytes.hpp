#pragma once
#include <optional>
#include <string>

namespace qvo {

// `count` bytes from the kernel's cryptographic random source; nothing when it fails.
std::optional<std::string> RandomBytes(size_t count);

}  // namespace qvo
