#include "platform/process_confinement.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/frame_file_writer_linux.hpp"
#include "platform/linux/hidraw_opener_linux.hpp"
#include "platform/linux/ptrace_capability_linux.hpp"
#include "platform/linux/socket_owner_linux.hpp"
#include "platform/linux/syscall_filter_linux.hpp"

namespace qvo {
namespace {

Error Failure(const char* step) { return {errno, std::string(step) + ": " + std::strerror(errno)}; }

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// What needs a unix socket (user names through the name service) is looked up before the
// filter refuses them, and before root's ids are left. Root's capabilities before the filter:
// dropping the bounding set takes one of them. The frame file's writer as the user the applet
// became. The command started before keeps what root's programs have.
Status Confine(const Confinement& confinement, bool startsWriter) {
  ThisProcessOwnerRule();
  if (const Status capabilities = KeepOnlyPtraceCapabilityAsRoot(confinement.startsCommand);
      !capabilities.ok()) {
    return capabilities;
  }
  if (startsWriter && !confinement.framePath.empty()) {
    if (const Status started = StartFrameFileWriter(confinement.framePath); !started.ok())
      return started;
  }
  return InstallSyscallFilter(NewFiles::kRefused);
}

// What the child tells: nothing when the confinement held.
[[noreturn]] void ConfineAndReport(const Confinement& confinement, int reportFd) {
  const Status confined = Confine(confinement, false);
  if (!confined.ok()) {
    const std::string& message = confined.error().message;
    [[maybe_unused]] const ssize_t written = write(reportFd, message.data(), message.size());
  }
  _exit(confined.ok() ? 0 : 1);
}

}  // namespace

void LimitPrivileges() { KeepOnlyLoweredPtraceCapability(); }

Status RefuseWritesToOtherProcesses(const Confinement& confinement) {
  return Confine(confinement, true);
}

// The trial sets no frame file's writer: that runs under the same filter.
Status CheckConfinement(const Confinement& confinement) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Failure("cannot try the confinement");
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    ConfineAndReport(confinement, report[1]);
  }
  close(report[1]);
  if (child < 0) {
    const Error failed = Failure("cannot try the confinement");
    close(report[0]);
    return failed;
  }
  const std::string told = ReadAll(report[0]);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && told.empty()) return {};
  return Error{EPERM, told.empty() ? "the confinement failed in a trial process" : told};
}

Status KeepLcdNodeReachable(const std::string& namedNode) { return StartHidrawOpener(namedNode); }

}  // namespace qvo
