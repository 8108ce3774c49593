#pragma once
#include <string>
#include <string_view>

namespace qvo {

// Replaces the file at path with bytes in one step, so a reader never sees half of them. The
// bytes go into a new file of a unique name beside path, created exclusively and without
// following links, which is then renamed over path (a link at path is replaced, never
// followed). Nothing that someone else placed is opened or removed. Returns an empty text on
// success, else what failed.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace qvo
