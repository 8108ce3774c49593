/*
 * Hands frames from the applet to a forked process that replaces the frame file, over a socket
 * pair that keeps packet borders. StartFrameFileWriter forks, waits for the child's first answer
 * and records the socket and path only when that answer reports success. From then on
 * ReplaceThroughFrameFileWriter sends one packet of bytes and waits for one packet of answer.
 * Answers carry no request number, so calls must not overlap.
 */
#include "platform/linux/frame_file_writer_linux.hpp"

#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/linux/replace_file_linux.hpp"
#include "platform/linux/syscall_filter_linux.hpp"

namespace qvo {
namespace {

// A frame is a 160x43 PGM of about 7 KB; anything larger is refused.
constexpr size_t kLargestFrame = 64 * 1024;

struct Writer {
  int socket = -1;
  std::string path;
};
// The socket stays -1 until the child has reported itself ready, and is held until the applet
// exits; its closing ends the child's loop.
Writer writer;

Error Failure(const char* step, int error) {
  return {error, std::string(step) + ": " + std::strerror(error)};
}

// An answer: the error number (0 for none), then the message.
bool SendAnswer(int socket, const Status& status) {
  const int32_t code = status.ok() ? 0 : status.error().code;
  std::string answer(reinterpret_cast<const char*>(&code), sizeof code);
  if (!status.ok()) answer += status.error().message;
  return send(socket, answer.data(), answer.size(), MSG_NOSIGNAL) >= 0;
}

Status ReceiveAnswer(int socket) {
  char answer[512];
  const ssize_t got = recv(socket, answer, sizeof answer, 0);
  // A recv of 0 means the writer's end is closed and sets no errno, so EPIPE stands in for it.
  if (got < static_cast<ssize_t>(sizeof(int32_t)))
    return Failure("the frame file's writer ended", got < 0 ? errno : EPIPE);
  int32_t code = 0;
  std::memcpy(&code, answer, sizeof code);
  if (code == 0) return {};
  return Error{code, std::string(answer + sizeof code, static_cast<size_t>(got) - sizeof code)};
}

bool DropEveryCapability() {
  // Version 3 splits the capability sets into two 32-bit halves; the zeroed data clears effective,
  // permitted and inheritable in both.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  return syscall(SYS_capset, &header, data) == 0;
}

// Stop signals to the applet's process group end the applet, which ends this process.
Status BecomeWriter(int socket, pid_t applet) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_IGN);
  // The parent check must follow prctl: an applet that died before it would send no death signal,
  // and the changed parent number shows that case.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != applet) _exit(0);
  prctl(PR_SET_NAME, "qvo-frame-file", 0, 0, 0);
  // Standard streams and the socket stay open: with socket 6, this closes 3 to 5 and the next call
  // 7 upwards.
  close_range(3, static_cast<unsigned>(socket) - 1, 0);
  close_range(static_cast<unsigned>(socket) + 1, ~0u, 0);
  if (!DropEveryCapability()) return Failure("cannot drop the frame writer's capabilities", errno);
  return InstallSyscallFilter(NewFiles::kAllowed);
}

// Until the applet closes its end: one frame in, one answer out.
[[noreturn]] void ServeFrames(int socket, const std::string& path) {
  std::vector<char> frame(kLargestFrame + 1);
  for (;;) {
    // MSG_TRUNC returns the packet's real length even when it exceeds the buffer, so a 70000-byte
    // frame is seen as larger than 65536 and answered with EMSGSIZE instead of being written cut.
    const ssize_t got = recv(socket, frame.data(), frame.size(), MSG_TRUNC);
    if (got <= 0) _exit(0);
    const Status written =
        got > static_cast<ssize_t>(kLargestFrame)
            ? Status(Failure("cannot write", EMSGSIZE))
            : ReplaceFileHere(path, std::string_view(frame.data(), static_cast<size_t>(got)));
    if (!SendAnswer(socket, written)) _exit(0);
  }
}

}  // namespace

Status StartFrameFileWriter(const std::string& path) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return Failure("cannot start the frame file's writer", errno);
  const pid_t applet = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const Status ready = BecomeWriter(ends[1], applet);
    // A failed setup is still answered, so the waiting applet learns the reason before this
    // process exits.
    if (SendAnswer(ends[1], ready) && ready.ok()) ServeFrames(ends[1], path);
    _exit(1);
  }
  // With this copy left open, the applet's recv would never report the end of a writer that died.
  close(ends[1]);
  if (child < 0) {
    const int error = errno;
    close(ends[0]);
    return Failure("cannot start the frame file's writer", error);
  }
  if (const Status ready = ReceiveAnswer(ends[0]); !ready.ok()) {
    close(ends[0]);
    return ready;
  }
  writer = {ends[0], path};
  return {};
}

std::optional<Status> ReplaceThroughFrameFileWriter(const std::string& path,
                                                    std::string_view bytes) {
  // The path must match the started one as text; another spelling of the same file counts as not
  // served.
  if (writer.socket < 0 || path != writer.path) return std::nullopt;
  if (send(writer.socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
    return Failure("the frame file's writer ended", errno);
  return ReceiveAnswer(writer.socket);
}

}  // namespace qvo
