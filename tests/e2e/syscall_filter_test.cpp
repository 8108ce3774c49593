// Each call the applet's system-call filter refuses: made in a fresh process once without the
// filter (it works: the refusal is the filter's doing) and once with it (EPERM, or ENOSYS
// where the C library should fall back).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/openat2.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/syscall_filter_linux.hpp"
#include "platform/replace_file.hpp"

namespace qvo {
namespace {

// Exit codes of the process that makes the call.
constexpr int kCallWorked = 0;
constexpr int kCallRefused = 10;  // -1 with EPERM
constexpr int kCallFailedOtherwise = 11;
constexpr int kFilterFailed = 12;
constexpr int kCallUnknown = 13;  // -1 with ENOSYS

// A process that only waits; the target of the calls on other processes. Started once, by
// the test before its fresh processes (the filter refuses them a child of their own), and
// ended with the test program.
pid_t StartSleeper() {
  struct Sleeper {
    pid_t owner = getpid();
    pid_t pid = fork();
    ~Sleeper() {
      if (pid > 0 && getpid() == owner) kill(pid, SIGKILL);
    }
  };
  static const Sleeper sleeper;
  if (sleeper.pid == 0) {
    pause();
    _exit(0);
  }
  return sleeper.pid;
}

int Outcome(long result) {
  if (result >= 0) return kCallWorked;
  if (errno == EPERM) return kCallRefused;
  return errno == ENOSYS ? kCallUnknown : kCallFailedOtherwise;
}

// A file that exists before the call, for the calls that would write to it.
const std::string& ExistingFile() {
  static const std::string path = [] {
    const std::string made = "/tmp/qvo-filter-existing-" + std::to_string(getpid());
    std::ofstream(made) << "kept";
    return made;
  }();
  return path;
}

std::string MemoryFileOf(pid_t pid) { return "/proc/" + std::to_string(pid) + "/mem"; }

// Opens another process's memory file as `open` does, then writes a byte where a static of
// this program lies (the same address in the forked target).
int WriteThroughMemoryFile(const std::function<int(const std::string&)>& open) {
  static char target = 'a';
  const pid_t other = StartSleeper();
  const int fd = open(MemoryFileOf(other));
  int outcome = Outcome(fd);
  if (fd >= 0) {
    const char source = 'b';
    outcome = Outcome(pwrite(fd, &source, 1, reinterpret_cast<off_t>(&target)));
    close(fd);
  }
  return outcome;
}

int OpenMemoryForWriting(int flags) {
  return WriteThroughMemoryFile(
      [flags](const std::string& path) { return open(path.c_str(), flags); });
}

int OpenMemoryThroughOpenat2() {
  return WriteThroughMemoryFile([](const std::string& path) {
    open_how how{};
    how.flags = O_RDWR;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
  });
}

int OpenExistingFile(int flags) {
  const int fd = open(ExistingFile().c_str(), flags, 0600);
  if (fd >= 0) close(fd);
  return Outcome(fd);
}

// An io_uring would open and write files out of the filter's sight.
int SetUpIoUring() {
  char parameters[120] = {};  // struct io_uring_params
  const long ring = syscall(SYS_io_uring_setup, 4, parameters);
  if (ring >= 0) close(static_cast<int>(ring));
  return Outcome(ring);
}

int WriteToAnotherProcess() {
  static char target = 'a';  // the same address in the forked target
  const pid_t other = StartSleeper();
  char source = 'b';
  iovec local{&source, 1};
  iovec remote{&target, 1};
  const int outcome = Outcome(process_vm_writev(other, &local, 1, &remote, 1, 0));
  return outcome;
}

int TraceAnotherProcess() {
  const pid_t other = StartSleeper();
  const int outcome = Outcome(ptrace(PTRACE_SEIZE, other, nullptr, nullptr));
  return outcome;
}

// /bin/true ends with 0 when it runs.
int RunAnotherProgram() {
  char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
  execv(argv[0], argv);
  return Outcome(-1);
}

int StealADescriptor() {
  const pid_t other = StartSleeper();
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, other, 0));
  const int outcome = pidfd < 0 ? Outcome(pidfd) : Outcome(syscall(SYS_pidfd_getfd, pidfd, 0, 0));
  return outcome;
}

// A terminal that is not the process's own, opened before the filter (which refuses opening
// an existing file for writing): pushing input into it is root's (CAP_SYS_ADMIN) where the
// kernel allows TIOCSTI at all.
int Terminal() {
  static const int fd = [] {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    return open(ptsname(master), O_RDWR | O_NOCTTY);
  }();
  return fd;
}

bool KernelAllowsTiocsti() {
  std::ifstream setting("/proc/sys/dev/tty/legacy_tiocsti");
  int allowed = 1;
  setting >> allowed;
  return allowed != 0 && geteuid() == 0;
}

int PushIntoTerminal(unsigned long request) {
  char command[] = "x";
  return Outcome(ioctl(Terminal(), request, command));
}

// A SysV segment, removed again when made.
int MakeSharedMemory() {
  const int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  if (id >= 0) shmctl(id, IPC_RMID, nullptr);
  return Outcome(id);
}

int MakeSocket(int family) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) close(fd);
  return Outcome(fd);
}

// A connection taken from a socket listening on loopback (none waits: it would block), made
// once, before the forks.
int AcceptAConnection() {
  static const int listener = [] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening =
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0;
    return listening ? fd : -1;
  }();
  if (listener < 0) return kCallFailedOtherwise;
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection >= 0) close(connection);
  return errno == EAGAIN ? kCallWorked : Outcome(connection);
}

int MakeSocketPair() {
  int pair[2];
  const int made = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  if (made == 0) close(pair[0]), close(pair[1]);
  return Outcome(made);
}

// Each of these works on a name of its own beside the existing file, then removes it.
int OnNewName(const std::function<int(const std::string&)>& make) {
  const std::string name = ExistingFile() + ".new-" + std::to_string(getpid());
  const int outcome = Outcome(make(name));
  unlink(name.c_str());
  return outcome;
}

int StartAProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  return Outcome(child);
}

int AnotherProcessesLimit() {
  const pid_t other = StartSleeper();
  rlimit limit{};
  const int outcome = Outcome(prlimit(other, RLIMIT_CORE, nullptr, &limit));
  return outcome;
}

// Without the filter when none is given.
int InFreshProcess(std::optional<NewFiles> filter, const std::function<int()>& call) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (filter && !InstallSyscallFilter(*filter).ok()) _exit(kFilterFailed);
    _exit(call());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(SyscallFilter, RefusesEachWayToWriteToOrControlAnotherProcessOrRunAProgram) {
  struct Case {
    std::string call;
    std::function<int()> make;
    int refusal = kCallRefused;
    int unfiltered = kCallWorked;  // without the filter
    bool refusedWithFrameFile = true;
  };
  ASSERT_FALSE(ExistingFile().empty());  // made here, before the forks, for all of them
  ASSERT_GT(StartSleeper(), 0);
  ASSERT_GE(Terminal(), 0);
  ASSERT_EQ(AcceptAConnection(), kCallWorked);
  const int tiocsti = KernelAllowsTiocsti() ? kCallWorked : kCallFailedOtherwise;
  const std::string& existing = ExistingFile();
  const Case cases[] = {
      {"shmget", MakeSharedMemory},
      {"socket AF_UNIX", [] { return MakeSocket(AF_UNIX); }},
      {"socketpair AF_UNIX", MakeSocketPair},
      {"ioctl TIOCSTI", [] { return PushIntoTerminal(TIOCSTI); }, kCallRefused, tiocsti},
      // Only a virtual console answers it: elsewhere it fails, under the filter it is refused.
      {"ioctl TIOCLINUX", [] { return PushIntoTerminal(TIOCLINUX); }, kCallRefused,
       kCallFailedOtherwise},
      {"symlink",
       [&] {
         return OnNewName([&](auto& n) { return symlink("/proc/self/cmdline", n.c_str()); });
       }},
      {"link",
       [&] { return OnNewName([&](auto& n) { return link(existing.c_str(), n.c_str()); }); }},
      {"rename",
       [&] {
         return OnNewName([&](auto& n) {
           return rename(existing.c_str(), n.c_str()) == 0 ? rename(n.c_str(), existing.c_str())
                                                           : -1;
         });
       },
       kCallRefused, kCallWorked, false},
      {"chmod set-user-id", [&] { return Outcome(chmod(existing.c_str(), 04755)); }},
      {"chown", [&] { return Outcome(chown(existing.c_str(), getuid(), getgid())); }},
      {"setuid", [] { return Outcome(setuid(getuid())); }},
      {"prctl PR_SET_DUMPABLE", [] { return Outcome(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0)); }},
      {"fork", StartAProcess},
      {"prlimit of another process", AnotherProcessesLimit},
      {"process_vm_writev", WriteToAnotherProcess},
      {"ptrace", TraceAnotherProcess},
      {"execve", RunAnotherProgram},
      {"pidfd_getfd", StealADescriptor},
      {"open /proc/PID/mem O_RDWR, pwrite", [] { return OpenMemoryForWriting(O_RDWR); }},
      {"open /proc/PID/mem O_WRONLY, pwrite", [] { return OpenMemoryForWriting(O_WRONLY); }},
      {"open /proc/PID/mem O_RDWR|O_CREAT, pwrite",
       [] { return OpenMemoryForWriting(O_RDWR | O_CREAT); }},
      {"openat2 /proc/PID/mem O_RDWR, pwrite", OpenMemoryThroughOpenat2, kCallUnknown},
      {"open an existing file O_WRONLY|O_CREAT",
       [] { return OpenExistingFile(O_WRONLY | O_CREAT); }},
      {"open an existing file O_RDONLY|O_TRUNC",
       [] { return OpenExistingFile(O_RDONLY | O_TRUNC); }},
      {"truncate an existing file", [] { return Outcome(truncate(ExistingFile().c_str(), 0)); }},
      {"io_uring_setup", SetUpIoUring},
      // The web view is served by a process of its own: the applet accepts no connection.
      {"accept4", AcceptAConnection, kCallUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InFreshProcess(std::nullopt, c.make), c.unfiltered)
        << c.call << " without the filter";
    for (const NewFiles newFiles : {NewFiles::kRefused, NewFiles::kAllowed}) {
      const bool refused = newFiles == NewFiles::kRefused || c.refusedWithFrameFile;
      EXPECT_EQ(InFreshProcess(newFiles, c.make), refused ? c.refusal : kCallWorked)
          << c.call << " under the filter, new files "
          << (newFiles == NewFiles::kAllowed ? "allowed" : "refused");
    }
  }
  std::filesystem::remove(ExistingFile());
}

// A new file, made exclusively: only where the applet writes a frame file.
TEST(SyscallFilter, ANewFileIsCreatedOnlyWhereNewFilesAreAllowed) {
  const std::string fresh = "/tmp/qvo-filter-fresh-" + std::to_string(getpid());
  const auto create = [&fresh] {
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    return Outcome(fd);
  };
  struct Case {
    std::optional<NewFiles> filter;
    int outcome;
  };
  for (const Case& c : {Case{std::nullopt, kCallWorked}, Case{NewFiles::kAllowed, kCallWorked},
                        Case{NewFiles::kRefused, kCallRefused}}) {
    std::filesystem::remove(fresh);
    EXPECT_EQ(InFreshProcess(c.filter, create), c.outcome) << "filter " << c.filter.has_value();
    EXPECT_EQ(std::filesystem::exists(fresh), c.outcome == kCallWorked);
  }
  std::filesystem::remove(fresh);
}

// What the applet does all day still works under the filter: reading another process, its
// memory file included, and replacing the frame file through a new file of its own.
TEST(SyscallFilter, LetsTheAppletReadAnotherProcessAndReplaceItsFrameFile) {
  ASSERT_GT(StartSleeper(), 0);  // before the forks
  const auto read = [] {
    static char target = 'a';
    const pid_t other = StartSleeper();
    char copy = 0;
    iovec local{&copy, 1};
    iovec remote{&target, 1};
    const int outcome = Outcome(process_vm_readv(other, &local, 1, &remote, 1, 0));
    return outcome == kCallWorked && copy == 'a' ? kCallWorked : kCallFailedOtherwise;
  };
  const auto readMemoryFile = [] {
    static char target = 'a';
    const pid_t other = StartSleeper();
    const int fd = open(MemoryFileOf(other).c_str(), O_RDONLY);
    char copy = 0;
    const bool read = fd >= 0 && pread(fd, &copy, 1, reinterpret_cast<off_t>(&target)) == 1;
    if (fd >= 0) close(fd);
    return read && copy == 'a' ? kCallWorked : kCallFailedOtherwise;
  };
  const std::string frame = "/tmp/qvo-filter-frame-" + std::to_string(getpid());
  const auto replaceFrame = [&frame] {
    return ReplaceFileAtomically(frame, "one").ok() && ReplaceFileAtomically(frame, "two").ok()
               ? kCallWorked
               : kCallFailedOtherwise;
  };
  // The web view's threads; its sockets, the LCD daemon's and the socket diagnostics.
  const auto startThread = [] {
    bool ran = false;
    std::thread([&ran] { ran = true; }).join();
    return ran ? kCallWorked : kCallFailedOtherwise;
  };
  for (const NewFiles newFiles : {NewFiles::kRefused, NewFiles::kAllowed}) {
    EXPECT_EQ(InFreshProcess(newFiles, startThread), kCallWorked) << "a thread";
    for (const int family : {AF_INET, AF_INET6}) {
      EXPECT_EQ(InFreshProcess(newFiles, [family] { return MakeSocket(family); }), kCallWorked)
          << "socket of family " << family;
    }
    EXPECT_EQ(InFreshProcess(newFiles, read), kCallWorked) << "process_vm_readv";
    EXPECT_EQ(InFreshProcess(newFiles, readMemoryFile), kCallWorked) << "/proc/PID/mem O_RDONLY";
  }
  EXPECT_EQ(InFreshProcess(NewFiles::kAllowed, replaceFrame), kCallWorked) << "the frame file";
  std::ifstream written(frame);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "two");
  std::filesystem::remove(frame);
}

// The web view's process under its own filter: besides what the applet may not do, it may not
// read or signal another process, open any file, nor make a socket but the kernel's socket
// diagnostics; what serving needs still works.
TEST(SyscallFilter, TheWebViewsFilterRefusesReadsSignalsFilesAndNewSockets) {
  std::ofstream(ExistingFile()) << "kept";  // before the forks; an earlier test removed it
  ASSERT_EQ(AcceptAConnection(), kCallWorked);
  const pid_t other = StartSleeper();
  ASSERT_GT(other, 0);
  const auto inViewProcess = [](const std::function<int()>& call) {
    const pid_t pid = fork();
    if (pid == 0) _exit(InstallWebViewSyscallFilter().ok() ? call() : kFilterFailed);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  };
  static char target = 'a';
  struct Case {
    std::string call;
    std::function<int()> make;
    int underTheViewsFilter = kCallRefused;
  };
  const Case cases[] = {
      {"process_vm_readv",
       [other] {
         char copy = 0;
         iovec local{&copy, 1};
         iovec remote{&target, 1};
         return Outcome(process_vm_readv(other, &local, 1, &remote, 1, 0));
       }},
      {"open /proc/PID/mem O_RDONLY",
       [other] { return Outcome(open(MemoryFileOf(other).c_str(), O_RDONLY)); }},
      {"openat2 /proc/PID/mem O_RDWR, pwrite", OpenMemoryThroughOpenat2},
      {"open an existing file O_RDONLY", [] { return OpenExistingFile(O_RDONLY); }},
      {"ptrace", TraceAnotherProcess},
      {"process_vm_writev", WriteToAnotherProcess},
      {"kill another process", [other] { return Outcome(kill(other, 0)); }},
      {"tgkill another process", [other] { return Outcome(syscall(SYS_tgkill, other, other, 0)); }},
      {"prlimit of another process", AnotherProcessesLimit},
      {"socket AF_INET", [] { return MakeSocket(AF_INET); }},
      {"socket AF_UNIX", [] { return MakeSocket(AF_UNIX); }},
      {"prctl PR_SET_DUMPABLE", [] { return Outcome(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0)); }},
      {"fork", StartAProcess},
      {"execve", RunAnotherProgram},
      {"shmget", MakeSharedMemory},
      {"socket AF_NETLINK for socket diagnostics",
       [] {
         const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
         if (fd >= 0) close(fd);
         return Outcome(fd);
       },
       kCallWorked},
      {"accept4", AcceptAConnection, kCallWorked},
      {"a thread",
       [] {
         bool ran = false;
         std::thread([&ran] { ran = true; }).join();
         return ran ? kCallWorked : kCallFailedOtherwise;
       },
       kCallWorked},
      {"tgkill its own thread", [] { return Outcome(syscall(SYS_tgkill, getpid(), gettid(), 0)); },
       kCallWorked},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InFreshProcess(std::nullopt, c.make), kCallWorked) << c.call << " without a filter";
    EXPECT_EQ(inViewProcess(c.make), c.underTheViewsFilter) << c.call << " under the view's filter";
  }
  std::filesystem::remove(ExistingFile());
}

}  // namespace
}  // namespace qvo
