// The floor of a discovery that finds every client in the pass it appears: per pass one listing
// of /proc (getdents64 on a kept-open directory) and one pread of each process's kept-open
// comm file, nothing else. Paced like the applet, so its CPU time can be set beside the
// applet's in the same run.
// Usage: qvo_discovery_floor [--passes N] [--interval-ms MS]
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One listing; the numbers come out sorted because /proc lists processes by number.
void ListPids(int procFd, std::vector<int32_t>& pids) {
  alignas(8) static char buffer[64 * 1024];
  pids.clear();
  lseek(procFd, 0, SEEK_SET);
  for (;;) {
    const long got = syscall(SYS_getdents64, procFd, buffer, sizeof buffer);
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      // glibc's dirent64 has the kernel's record layout.
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const int32_t pid = std::atoi(entry->d_name);
      if (pid > 0) pids.push_back(pid);
    }
  }
}

// Kept-open name files, sorted by pid, carried from one listing to the next.
using NameFiles = std::vector<std::pair<int32_t, int>>;

void Follow(int procFd, const std::vector<int32_t>& pids, NameFiles& kept, NameFiles& next) {
  next.clear();
  size_t old = 0;
  for (const int32_t pid : pids) {
    while (old < kept.size() && kept[old].first < pid) close(kept[old++].second);
    if (old < kept.size() && kept[old].first == pid) {
      next.push_back(kept[old++]);
      continue;
    }
    char path[24];
    std::snprintf(path, sizeof path, "%d/comm", pid);
    next.emplace_back(pid, openat(procFd, path, O_RDONLY | O_CLOEXEC));
  }
  while (old < kept.size()) close(kept[old++].second);
  std::swap(kept, next);
}

int CountClients(const NameFiles& files) {
  static const char kClient[] = "qvo_client.exe\n";
  int clients = 0;
  for (const auto& [pid, fd] : files) {
    char name[64];
    const ssize_t got = pread(fd, name, sizeof name, 0);
    clients += got == sizeof kClient - 1 && std::memcmp(name, kClient, sizeof kClient - 1) == 0;
  }
  return clients;
}

long Option(int argc, char** argv, const char* name, long fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::strtol(argv[i + 1], nullptr, 10);
  }
  return fallback;
}

// Thousands of processes need thousands of kept-open files.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  RaiseOpenFileLimit();
  const long passes = Option(argc, argv, "--passes", -1);
  const long intervalMs = Option(argc, argv, "--interval-ms", 100);
  const int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (procFd < 0) return 1;
  std::vector<int32_t> pids;
  NameFiles kept, next;
  int clients = 0;
  for (long pass = 0; passes < 0 || pass < passes; ++pass) {
    ListPids(procFd, pids);
    Follow(procFd, pids, kept, next);
    clients = CountClients(kept);
    const timespec pause{intervalMs / 1000, (intervalMs % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
  std::printf("%zu processes, %d clients\n", kept.size(), clients);
  return 0;
}
