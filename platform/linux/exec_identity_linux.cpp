/*
 * Builds a string that changes when a process execs, by picking fields out of one line of
 * /proc/PID/stat. ExecIdentity reads that line and passes it to ExecIdentityOf, which does the
 * parsing without touching the system. A line that cannot be read or ends too early gives nothing,
 * not a partial identity.
 */
#include "platform/linux/exec_identity_linux.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qvo {
namespace {

// Fields counted from 1 ("pid (name) state ..."); the name may hold spaces and ')'.
constexpr int kFirstAfterName = 3;
// Must stay in rising order: the loop goes through the line once and compares each field with the
// next wanted one alone.
constexpr int kExecFields[] = {22, 26, 27, 28, 45, 46, 47, 48, 49, 50, 51};
constexpr int kLastField = 51;

}  // namespace

std::optional<std::string> ExecIdentityOf(std::string_view statLine) {
  const size_t nameStart = statLine.find('(');
  // The last ')' ends the name: in "7 (a) b) S 1" the name is "(a) b)".
  const size_t nameEnd = statLine.rfind(')');
  if (nameStart == std::string_view::npos || nameEnd == std::string_view::npos ||
      nameEnd < nameStart) {
    return std::nullopt;
  }
  std::string identity(statLine.substr(nameStart, nameEnd + 1 - nameStart));
  size_t at = nameEnd + 1;
  const int* wanted = std::begin(kExecFields);
  for (int field = kFirstAfterName; field <= kLastField; ++field) {
    const size_t start = statLine.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) return std::nullopt;
    at = std::min(statLine.find_first_of(" \n", start), statLine.size());
    if (wanted != std::end(kExecFields) && field == *wanted) {
      identity.append(" ").append(statLine.substr(start, at - start));
      ++wanted;
    }
  }
  return identity;
}

std::optional<std::string> ExecIdentity(int32_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char line[1024];
  const ssize_t got = read(fd, line, sizeof line);
  close(fd);
  if (got <= 0) return std::nullopt;
  return ExecIdentityOf(std::string_view(line, static_cast<size_t>(got)));
}

}  // namespace qvo
