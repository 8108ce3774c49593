#ifndef __linux__
#error "replace_file_linux.cpp is the Linux implementation"
#endif
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/frame_file_writer_linux.hpp"
#include "platform/linux/replace_file_linux.hpp"
#include "platform/replace_file.hpp"

namespace qvo {
namespace {

constexpr int kMostNameAttempts = 16;

Error Failure(const char* step, int error) {
  return {error, std::string(step) + ": " + std::strerror(error)};
}

// The process id and a counter keep the applet's own names apart, random bits a stranger's
// guess; a name already taken is never opened, only another one tried.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    unsigned random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) random = 0;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d-%u-%08x.tmp", getpid(), counter++, random);
    temporary = path + suffix;
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

bool RemoveIfStillOurs(const std::string& name, FileIdentity identity) {
  struct stat now {};
  if (lstat(name.c_str(), &now) != 0) return false;
  if (now.st_dev != identity.device || now.st_ino != identity.inode) return false;
  return unlink(name.c_str()) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A folder at path would refuse every rename: nothing is made beside it, pass after pass.
Status ReplaceFileHere(const std::string& path, std::string_view bytes) {
  if (IsFolder(path)) return Error{EISDIR, "it is a folder"};
  std::string temporary;
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) return Failure("cannot create a file beside it", errno);
  struct stat made {};
  const bool known = fstat(fd, &made) == 0;
  Status failure;
  if (!WriteAll(fd, bytes)) {
    failure = Failure("cannot write", errno);
  } else if (rename(temporary.c_str(), path.c_str()) != 0) {
    failure = Failure("cannot replace it", errno);
  }
  // Still open, so its inode number cannot have been given to another file meanwhile.
  if (!failure.ok() && known) RemoveIfStillOurs(temporary, {made.st_dev, made.st_ino});
  if (close(fd) != 0 && failure.ok()) failure = Failure("cannot write", errno);
  return failure;
}

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  if (auto written = ReplaceThroughFrameFileWriter(path, bytes)) return *written;
  return ReplaceFileHere(path, bytes);
}

}  // namespace qvo
