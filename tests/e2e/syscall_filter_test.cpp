// Each call the applet's system-call filter refuses: made in a fresh process once without the
// filter (it works: the refusal is the filter's doing) and once with it (EPERM, or ENOSYS
// where the C library should fall back).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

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

// A process that only waits; the target of the calls on other processes.
pid_t StartSleeper() {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  return pid;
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
  kill(other, SIGKILL);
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
  kill(other, SIGKILL);
  return outcome;
}

int TraceAnotherProcess() {
  const pid_t other = StartSleeper();
  const int outcome = Outcome(ptrace(PTRACE_SEIZE, other, nullptr, nullptr));
  kill(other, SIGKILL);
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
  const int outcome =
      pidfd < 0 ? kCallFailedOtherwise : Outcome(syscall(SYS_pidfd_getfd, pidfd, 0, 0));
  kill(other, SIGKILL);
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
  };
  ASSERT_FALSE(ExistingFile().empty());  // made here, before the forks, for all of them
  const Case cases[] = {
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InFreshProcess(std::nullopt, c.make), kCallWorked) << c.call << " without the filter";
    for (const NewFiles newFiles : {NewFiles::kRefused, NewFiles::kAllowed}) {
      EXPECT_EQ(InFreshProcess(newFiles, c.make), c.refusal)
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
  const auto read = [] {
    static char target = 'a';
    const pid_t other = StartSleeper();
    char copy = 0;
    iovec local{&copy, 1};
    iovec remote{&target, 1};
    const int outcome = Outcome(process_vm_readv(other, &local, 1, &remote, 1, 0));
    kill(other, SIGKILL);
    return outcome == kCallWorked && copy == 'a' ? kCallWorked : kCallFailedOtherwise;
  };
  const auto readMemoryFile = [] {
    static char target = 'a';
    const pid_t other = StartSleeper();
    const int fd = open(MemoryFileOf(other).c_str(), O_RDONLY);
    char copy = 0;
    const bool read = fd >= 0 && pread(fd, &copy, 1, reinterpret_cast<off_t>(&target)) == 1;
    if (fd >= 0) close(fd);
    kill(other, SIGKILL);
    return read && copy == 'a' ? kCallWorked : kCallFailedOtherwise;
  };
  const std::string frame = "/tmp/qvo-filter-frame-" + std::to_string(getpid());
  const auto replaceFrame = [&frame] {
    return ReplaceFileAtomically(frame, "one").ok() && ReplaceFileAtomically(frame, "two").ok()
               ? kCallWorked
               : kCallFailedOtherwise;
  };
  for (const NewFiles newFiles : {NewFiles::kRefused, NewFiles::kAllowed}) {
    EXPECT_EQ(InFreshProcess(newFiles, read), kCallWorked) << "process_vm_readv";
    EXPECT_EQ(InFreshProcess(newFiles, readMemoryFile), kCallWorked) << "/proc/PID/mem O_RDONLY";
  }
  EXPECT_EQ(InFreshProcess(NewFiles::kAllowed, replaceFrame), kCallWorked) << "the frame file";
  std::ifstream written(frame);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "two");
  std::filesystem::remove(frame);
}

}  // namespace
}  // namespace qvo
