#include "platform/linux/open_file_limit_linux.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace qvo {
namespace {

// Processes beyond the kept files are named the slow way (open, read, close): room for a busy
// desktop's thousands.
constexpr rlim_t kMostOpenNameFiles = 4096;
// For everything else the applet opens: the standard streams, /proc and its listing, a name
// read the slow way, the LCD daemon's socket, the frame file, the terminal.
constexpr rlim_t kReservedDescriptors = 32;

}  // namespace

size_t RaiseOpenFileLimit(size_t descriptorsOthersHold) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t reserve = kReservedDescriptors + descriptorsOthersHold;
  const rlim_t wanted = kMostOpenNameFiles + reserve;
  if (limit.rlim_cur < wanted && limit.rlim_cur < limit.rlim_max) {
    const rlimit raised{std::min(wanted, limit.rlim_max), limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur <= reserve) return 0;
  return static_cast<size_t>(std::min(limit.rlim_cur - reserve, kMostOpenNameFiles));
}

}  // namespace qvo
