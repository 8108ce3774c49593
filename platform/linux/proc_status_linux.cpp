/*
 * Reads a process's status text from /proc and finds single fields in it. StatusField returns a
 * view into the text it was given, so the string from ReadProcStatus must outlive it.
 */
#include "platform/linux/proc_status_linux.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qvo {

std::optional<std::string> ReadProcStatus(int32_t pid) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(fd);
  // A read error discards the part already read, so callers never judge by half a text.
  if (got < 0 || text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string_view> StatusField(std::string_view status, std::string_view name) {
  for (size_t start = 0; start < status.size();) {
    size_t end = status.find('\n', start);
    if (end == std::string_view::npos) end = status.size();
    const std::string_view line = status.substr(start, end - start);
    // The colon must follow the name directly: "Cap" does not match "CapPrm:".
    if (line.size() > name.size() && line.substr(0, name.size()) == name &&
        line[name.size()] == ':') {
      const std::string_view value = line.substr(name.size() + 1);
      const size_t first = value.find_first_not_of(" \t");
      // A field without a value gives an empty view, unlike a missing field, which gives nothing.
      return first == std::string_view::npos ? std::string_view() : value.substr(first);
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace qvo
