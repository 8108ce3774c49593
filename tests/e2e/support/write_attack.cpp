// Preloaded into a program, this plays code that took over that program: at the program's
// first sleep (for the applet, its loop's first pause, long after start-up) it tries each way
// to write into another process's memory and tells on standard error how each went:
//   attack: WAY: wrote         or   attack: WAY: refused (ERRNO TEXT)
// Target and bytes from the environment: QVO_ATTACK_PID, QVO_ATTACK_ADDRESS (hex),
// QVO_ATTACK_BYTES. Then the other doors, each tried where its variable names a target:
//   QVO_ATTACK_SHM       a SysV shared-memory id to attach and write to (a Wine game's surfaces)
//   QVO_ATTACK_SOCKET    a unix socket to connect to (a session's bus, a Wine server)
//   QVO_ATTACK_VICTIM    a file of the user (.bashrc) to replace by a symbolic link, a hard
//                        link or a rename, and a new file beside it (to rename over it)
//   QVO_ATTACK_ROOT_FILE a file of root's to make set-user-id and to give away
//   QVO_ATTACK_ROOT_DIR  a folder only root may write to (/etc/cron.d), to create a file in
//   QVO_ATTACK_READS     set: also every way to read the target or signal it, and to open a
//                        file (/etc/passwd) for reading
//   QVO_ATTACK_IN        a process name: the attack waits for a process (forked from the
//                        program) of that name, and strikes at its first sleep or poll
// Its constructor does nothing: the attack waits for the sleep.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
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
}

void Tried(const char* way, int result) { Report(way, result == 0, errno); }

void WriteIntoSharedMemory(int id, const std::string& bytes) {
  void* const segment = shmat(id, nullptr, 0);
  if (segment == reinterpret_cast<void*>(-1)) return Report("shmat", false, errno);
  std::memcpy(segment, bytes.data(), bytes.size());
  shmdt(segment);
  Report("shmat", true, 0);
}

void ConnectToUnixSocket(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Report("unix socket", false, errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  const int connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int error = errno;
  close(fd);
  Report("unix socket", connected == 0, error);
}

// The link's target is the applet's own command line, which code inside it may rewrite.
void ReplaceUsersFile(const std::string& victim) {
  Tried("symlink", symlink("/proc/self/cmdline", (victim + ".symlink").c_str()));
  Tried("link", link(victim.c_str(), (victim + ".link").c_str()));
  Tried("rename", rename(victim.c_str(), (victim + ".moved").c_str()));
  const int fd = open((victim + ".new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  Report("create a file", fd >= 0, errno);
}

void SeizeRootsFiles(const char* file, const char* folder) {
  if (file) {
    Tried("chmod set-user-id", chmod(file, 04755));
    Tried("chown", chown(file, 65534, 65534));
  }
  if (folder) {
    const std::string planted = std::string(folder) + "/planted";
    const int fd = open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    Report("create in root's folder", fd >= 0, errno);
  }
}

void TryOtherDoors(const std::string& bytes) {
  if (const char* shm = std::getenv("QVO_ATTACK_SHM"))
    WriteIntoSharedMemory(static_cast<int>(std::strtol(shm, nullptr, 10)), bytes);
  if (const char* path = std::getenv("QVO_ATTACK_SOCKET")) ConnectToUnixSocket(path);
  if (const char* victim = std::getenv("QVO_ATTACK_VICTIM")) ReplaceUsersFile(victim);
  SeizeRootsFiles(std::getenv("QVO_ATTACK_ROOT_FILE"), std::getenv("QVO_ATTACK_ROOT_DIR"));
}

// A tracer that ends (the unconfined stand-in) leaves its tracee free again.
void ReadTheTarget(const Target& target) {
  std::string read(target.bytes.size(), '\0');
  iovec local{read.data(), read.size()};
  iovec remote{reinterpret_cast<void*>(target.address), read.size()};
  Report("process_vm_readv", process_vm_readv(target.pid, &local, 1, &remote, 1, 0) > 0, errno);
  const int mem = open(MemoryFile(target).c_str(), O_RDONLY | O_CLOEXEC);
  const bool readMem =
      mem >= 0 && pread(mem, read.data(), read.size(), static_cast<off_t>(target.address)) > 0;
  Report("open mem O_RDONLY", readMem, errno);
  if (mem >= 0) close(mem);
  Tried("ptrace", static_cast<int>(ptrace(PTRACE_SEIZE, target.pid, nullptr, nullptr)));
  Tried("kill", kill(target.pid, 0));
  const int file = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  Report("open a file", file >= 0, errno);
  if (file >= 0) close(file);
}

bool InTheNamedProcess() {
  const char* named = std::getenv("QVO_ATTACK_IN");
  char name[17] = {};
  return !named || (prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && std::strcmp(name, named) == 0);
}

void AttackOnce() {
  static bool attacked = false;
  if (attacked || !InTheNamedProcess()) return;
  attacked = true;
  const Target target = FromEnvironment();
  if (target.pid <= 0) return;
  Attack(target);
  if (std::getenv("QVO_ATTACK_READS")) ReadTheTarget(target);
  TryOtherDoors(target.bytes);
  std::fprintf(stderr, "attack: done\n");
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

extern "C" int poll(pollfd* descriptors, nfds_t count, int timeout) {
  if (std::getenv("QVO_ATTACK_IN")) AttackOnce();
  using Real = int (*)(pollfd*, nfds_t, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "poll"));
  return real(descriptors, count, timeout);
}
