#include "platform/linux/process_list_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/linux/process_memory_linux.hpp"

namespace qvo {
namespace {

// Processes beyond the kept files are named the slow way (open, read, close).
constexpr rlim_t kMostOpenNameFiles = 512;
// For everything else the applet opens: the standard streams, /proc and its listing, a name
// read the slow way, the LCD daemon's socket, the frame file, the terminal.
constexpr rlim_t kReservedDescriptors = 32;

// Raises the soft open-file limit as far as the kept files need, where the hard limit allows,
// and leaves the reserve free below whatever limit holds.
size_t NameFileBudget() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t wanted = kMostOpenNameFiles + kReservedDescriptors;
  if (limit.rlim_cur < wanted && limit.rlim_cur < limit.rlim_max) {
    const rlimit raised{std::min(wanted, limit.rlim_max), limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur <= kReservedDescriptors) return 0;
  return static_cast<size_t>(std::min(limit.rlim_cur - kReservedDescriptors, kMostOpenNameFiles));
}

int32_t PidOf(const char* entryName) {
  char* end = nullptr;
  const long value = std::strtol(entryName, &end, 10);
  if (end == entryName || *end != '\0' || value <= 0 || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

// The name as the file holds it, without its line end; empty when it cannot be read.
std::string ReadName(int fd, bool& readable) {
  char buffer[64];
  const ssize_t length = pread(fd, buffer, sizeof buffer, 0);
  readable = length > 0;
  if (!readable) return {};
  std::string name(buffer, static_cast<size_t>(length));
  if (name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace

LinuxProcessList::LinuxProcessList(std::string clientExecutable,
                                   UnreadableClientTeller tellUnreadable)
    : clientExecutable_(std::move(clientExecutable)),
      tellUnreadable_(std::move(tellUnreadable)),
      mostOpenNameFiles_(NameFileBudget()),
      procFd_(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

LinuxProcessList::~LinuxProcessList() {
  for (const auto& [pid, fd] : nameFiles_) close(fd);
  if (procFd_ >= 0) close(procFd_);
}

// /proc lists processes by number, so the listing is sorted.
void LinuxProcessList::EnumerateProcesses(std::vector<int32_t>& ids) {
  ids.clear();
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (proc) {
    while (const dirent* entry = readdir(proc.get())) {
      if (const int32_t pid = PidOf(entry->d_name)) ids.push_back(pid);
    }
  }
  CloseUnlisted(ids);
}

void LinuxProcessList::CloseUnlisted(const std::vector<int32_t>& ids) {
  const bool sorted = std::is_sorted(ids.begin(), ids.end());
  const auto listed = [&](int32_t pid) {
    return sorted ? std::binary_search(ids.begin(), ids.end(), pid)
                  : std::find(ids.begin(), ids.end(), pid) != ids.end();
  };
  std::erase_if(nameFiles_, [&](const auto& entry) {
    if (listed(entry.first)) return false;
    close(entry.second);
    return true;
  });
  std::erase_if(toldUnreadable_, [&](int32_t pid) { return !listed(pid); });
}

int LinuxProcessList::OpenNameFile(int32_t pid) const {
  char path[32];
  std::snprintf(path, sizeof path, "%d/comm", pid);
  return openat(procFd_, path, O_RDONLY | O_CLOEXEC);
}

std::string LinuxProcessList::ProcessName(int32_t pid) {
  bool readable = false;
  if (const auto kept = nameFiles_.find(pid); kept != nameFiles_.end()) {
    std::string name = ReadName(kept->second, readable);
    if (readable) return ReadableClientOnly(pid, std::move(name));
    close(kept->second);  // its process is gone; the number may name a new one
    nameFiles_.erase(kept);
  }
  const int fd = OpenNameFile(pid);
  if (fd < 0) return {};
  std::string name = ReadName(fd, readable);
  if (readable && nameFiles_.size() < mostOpenNameFiles_) {
    nameFiles_.emplace(pid, fd);
  } else {
    close(fd);
  }
  return ReadableClientOnly(pid, std::move(name));
}

// The same cheap probe the reader makes when it opens a client: one read of one byte.
std::string LinuxProcessList::ReadableClientOnly(int32_t pid, std::string name) {
  if (name != clientExecutable_) return name;
  LinuxProcessMemory memory;
  const MemoryError error = memory.Open(pid);
  if (error == MemoryError::kNone) return name;
  if (error == MemoryError::kAccessDenied && toldUnreadable_.insert(pid).second && tellUnreadable_) {
    tellUnreadable_(pid);
  }
  return {};
}

}  // namespace qvo
