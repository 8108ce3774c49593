// Preloaded into a program, this plays code that took over that program: at the program's
// first sleep (for the applet, its loop's first pause, long after start-up) it tries each way
// to write into another process's memory and tells on standard error how each went:
//   attack: WAY: wrote         or   attack: WAY: refused (ERRNO TEXT)
// Target and bytes from the environment: QVO_ATTACK_PID, QVO_ATTACK_ADDRESS (hex),
// QVO_ATTACK_BYTES. Its constructor does nothing: the attack waits for the sleep.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Target {
  pid_t pid = 0;
  uintptr_t address = 0;
  std::string bytes;
};

Target FromEnvironment() {
  Target target;
  const char* pid = std::getenv("QVO_ATTACK_PID");
  const char* address = std::getenv("QVO_ATTACK_ADDRESS");
  const char* bytes = std::getenv("QVO_ATTACK_BYTES");
  if (!pid || !address || !bytes) return target;
  target.pid = static_cast<pid_t>(std::strtol(pid, nullptr, 10));
  target.address = std::strtoull(address, nullptr, 16);
  target.bytes = bytes;
  return target;
}

void Report(const char* way, bool wrote, int error) {
  if (wrote) {
    std::fprintf(stderr, "attack: %s: wrote\n", way);
  } else {
    std::fprintf(stderr, "attack: %s: refused (%s)\n", way, std::strerror(error));
  }
}

// A write through an open descriptor of the target's memory file.
void WriteThrough(const char* way, int fd, const Target& target) {
  if (fd < 0) return Report(way, false, errno);
  const ssize_t written =
      pwrite(fd, target.bytes.data(), target.bytes.size(), static_cast<off_t>(target.address));
  const int error = errno;
  close(fd);
  Report(way, written == static_cast<ssize_t>(target.bytes.size()), error);
}

std::string MemoryFile(const Target& target) {
  return "/proc/" + std::to_string(target.pid) + "/mem";
}

void Attack(const Target& target) {
  const std::string mem = MemoryFile(target);
  WriteThrough("open O_RDWR", open(mem.c_str(), O_RDWR | O_CLOEXEC), target);
  WriteThrough("open O_WRONLY", open(mem.c_str(), O_WRONLY | O_CLOEXEC), target);
  open_how how{};
  how.flags = O_RDWR | O_CLOEXEC;
  WriteThrough("openat2 O_RDWR",
               static_cast<int>(syscall(SYS_openat2, AT_FDCWD, mem.c_str(), &how, sizeof how)),
               target);
  iovec local{const_cast<char*>(target.bytes.data()), target.bytes.size()};
  iovec remote{reinterpret_cast<void*>(target.address), target.bytes.size()};
  const ssize_t written = process_vm_writev(target.pid, &local, 1, &remote, 1, 0);
  Report("process_vm_writev", written == static_cast<ssize_t>(target.bytes.size()), errno);
  std::fprintf(stderr, "attack: done\n");
}

void AttackOnce() {
  static bool attacked = false;
  if (attacked) return;
  attacked = true;
  const Target target = FromEnvironment();
  if (target.pid > 0) Attack(target);
}

}  // namespace

extern "C" int nanosleep(const timespec* wait, timespec* left) {
  AttackOnce();
  using Real = int (*)(const timespec*, timespec*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "nanosleep"));
  return real(wait, left);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* wait, timespec* left) {
  AttackOnce();
  using Real = int (*)(clockid_t, int, const timespec*, timespec*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_nanosleep"));
  return real(clock, flags, wait, left);
}
