#include "platform/linux/process_list_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace qvo {
namespace {

// A process's directory is named by its number alone; 0 for every other entry.
int32_t PidOf(const char* entryName) {
  int64_t value = 0;
  const char* digit = entryName;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    value = value * 10 + (*digit - '0');
    if (value > INT32_MAX) return 0;
  }
  if (digit == entryName || *digit != '\0') return 0;
  return static_cast<int32_t>(value);
}

// Appends the numbers of one listing of the directory, read afresh from its start.
void ListProcessDirectories(int procFd, std::vector<char>& buffer, std::vector<int32_t>& ids) {
  if (lseek(procFd, 0, SEEK_SET) != 0) return;
  for (;;) {
    const long got = syscall(SYS_getdents64, procFd, buffer.data(), buffer.size());
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      if (const int32_t pid = PidOf(entry->d_name)) ids.push_back(pid);
    }
  }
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

LinuxProcessList::LinuxProcessList(size_t mostOpenNameFiles)
    : mostOpenNameFiles_(mostOpenNameFiles),
      procFd_(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      listing_(32 * 1024) {}

LinuxProcessList::~LinuxProcessList() {
  for (const NameFile& file : nameFiles_) close(file.fd);
  if (procFd_ >= 0) close(procFd_);
}

// One getdents64 listing on the kept directory; /proc lists processes by number, so the
// listing is sorted.
void LinuxProcessList::EnumerateProcesses(std::vector<int32_t>& ids) {
  ids.clear();
  if (procFd_ >= 0) ListProcessDirectories(procFd_, listing_, ids);
  CloseUnlisted(ids);
}

// Both lists sorted by number, one walk through them finds the files of processes no longer
// listed. /proc lists in order; a listing that is not is sorted first.
void LinuxProcessList::CloseUnlisted(const std::vector<int32_t>& listing) {
  std::vector<int32_t> sortedCopy;
  const std::vector<int32_t>* ids = &listing;
  if (!std::is_sorted(listing.begin(), listing.end())) {
    sortedCopy = listing;
    std::sort(sortedCopy.begin(), sortedCopy.end());
    ids = &sortedCopy;
  }
  auto listed = ids->begin();
  std::erase_if(nameFiles_, [&](const NameFile& file) {
    while (listed != ids->end() && *listed < file.pid) ++listed;
    if (listed != ids->end() && *listed == file.pid) return false;
    close(file.fd);
    return true;
  });
}

// Names are asked for in listing order, so the file after the one asked for last is the
// likely one.
LinuxProcessList::NameFiles::iterator LinuxProcessList::KeptNameFile(int32_t pid) {
  if (nextNameFile_ < nameFiles_.size() && nameFiles_[nextNameFile_].pid == pid) {
    return nameFiles_.begin() + static_cast<std::ptrdiff_t>(nextNameFile_++);
  }
  const auto found =
      std::lower_bound(nameFiles_.begin(), nameFiles_.end(), pid,
                       [](const NameFile& file, int32_t wanted) { return file.pid < wanted; });
  nextNameFile_ = static_cast<size_t>(found - nameFiles_.begin()) + 1;
  return found;
}

int LinuxProcessList::OpenNameFile(int32_t pid) const {
  char path[32];
  std::snprintf(path, sizeof path, "%d/comm", pid);
  return openat(procFd_, path, O_RDONLY | O_CLOEXEC);
}

std::string LinuxProcessList::ProcessName(int32_t pid) {
  bool readable = false;
  auto kept = KeptNameFile(pid);
  if (kept != nameFiles_.end() && kept->pid == pid) {
    std::string name = ReadName(kept->fd, readable);
    if (readable) return name;
    close(kept->fd);  // its process is gone; the number may name a new one
    kept = nameFiles_.erase(kept);
  }
  const int fd = OpenNameFile(pid);
  if (fd < 0) return {};
  std::string name = ReadName(fd, readable);
  if (readable && nameFiles_.size() < mostOpenNameFiles_) {
    nameFiles_.insert(kept, {pid, fd});
  } else {
    close(fd);
  }
  return name;
}

}  // namespace qvo
