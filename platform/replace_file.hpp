#pragma once
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace qvo {

// Replaces the file at path with bytes in one step, so a reader never sees half of them. The
// bytes go into a new file of a unique name beside path, created exclusively and without
// following links, which is then renamed over path (a link at path is replaced, never
// followed). A folder at path is left alone and nothing is created beside it. After a failed
// write only the file this call created is removed, and only while its name still holds it.
// A failure's code is the system's error number.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Whether path names a folder itself (a link to a folder is a link, which a frame replaces).
bool IsFolder(const std::string& path);

}  // namespace qvo
