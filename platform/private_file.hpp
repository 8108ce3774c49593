#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace qvo {

// What one append wrote: all the bytes, or the first `bytes` of them and why not the rest.
struct Appended {
  size_t bytes = 0;
  Status status;
};

// A file the applet made for its user alone, open for writing at its end.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  virtual Appended Append(std::string_view bytes) = 0;
};

// Makes the file `name` in folder and opens it for appending: a new file only (a name taken,
// by a file or a link, is an error, and nothing is written over or through it), readable and
// writable by the applet's user alone whatever the umask or the folder's inherited rights.
// The folder is opened once and the file made in what was opened, so a folder moved or
// replaced meanwhile does not send it elsewhere. On Linux the folder must belong to the
// applet's user or to root, so a folder another user put at that path is refused. The message names
// the path and the reason; the code is the system's error number.
Result<std::unique_ptr<AppendFile>> CreatePrivateFile(const std::string& folder,
                                                      const std::string& name);

}  // namespace qvo
