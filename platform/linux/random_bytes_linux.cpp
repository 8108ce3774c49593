/*
 * Fills a string of count bytes from the kernel's random source, asking again after a short or
 * interrupted read; other failures return nothing.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/random_bytes.hpp"

namespace qvo {

std::optional<std::string> RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    filled += static_cast<size_t>(got);
  }
  return bytes;
}

}  // namespace qvo
