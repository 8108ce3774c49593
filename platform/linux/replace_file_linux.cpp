#ifndef __linux__
#error "replace_file_linux.cpp is the Linux implementation"
#endif
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/replace_file.hpp"

namespace qvo {
namespace {

constexpr int kMostNameAttempts = 16;

std::string Failure(const char* step, int error) {
  return std::string(step) + ": " + std::strerror(error);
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

std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temporary;
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) return Failure("cannot create a file beside it", errno);
  const bool written = WriteAll(fd, bytes);
  const int writeError = errno;
  const bool closed = close(fd) == 0;
  std::string failure;
  if (!written || !closed) {
    failure = Failure("cannot write", written ? errno : writeError);
  } else if (rename(temporary.c_str(), path.c_str()) != 0) {
    failure = Failure("cannot replace it", errno);
  }
  if (!failure.empty()) unlink(temporary.c_str());  // our own file: made exclusively above
  return failure;
}

}  // namespace qvo
