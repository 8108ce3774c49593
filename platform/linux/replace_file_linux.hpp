#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace qvo {

// Which file a name held when it was made: device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// Removes name only while it still names the file of that identity: a file someone else put
// in its place stays. The caller holds that file open, so that its inode number cannot have
// been given to another file.
bool RemoveIfStillOurs(const std::string& name, FileIdentity identity);

// ReplaceFileAtomically's work, done in this process (by the frame file's writer, or where
// none runs).
Status ReplaceFileHere(const std::string& path, std::string_view bytes);

}  // namespace qvo
