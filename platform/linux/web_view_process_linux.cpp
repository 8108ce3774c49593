/*
 * Splits the web view into a child process joined to the applet by a socket pair, then confines
 * that child. The fork returns in both processes, each with its own end and the other's process
 * id. The child passes its end to the confinement, whose steps run in a fixed order: the filter
 * comes last because it refuses calls the earlier steps make.
 */
#include "platform/linux/web_view_process_linux.hpp"

#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/leave_root_linux.hpp"
#include "platform/linux/socket_owner_linux.hpp"
#include "platform/linux/syscall_filter_linux.hpp"

namespace qvo {
namespace {

Error Failure(const char* step, int error = errno) {
  return {error, std::string("its process: ") + step + ": " + std::strerror(error)};
}

// Every descriptor but the standard ones and the two it serves with.
void KeepOnlyDescriptors(int first, int second) {
  // With 5 and 8 kept, this closes 3-4, 6-7 and everything from 9 up. The guards skip empty
  // ranges.
  const unsigned low = static_cast<unsigned>(std::min(first, second));
  const unsigned high = static_cast<unsigned>(std::max(first, second));
  if (low > 3) close_range(3, low - 1, 0);
  if (high > low + 1) close_range(low + 1, high - 1, 0);
  close_range(high + 1, ~0u, 0);
}

bool DropEveryCapability() {
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  return syscall(SYS_capset, &header, data) == 0;
}

bool RoomForDescriptors(size_t descriptors) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= descriptors) return true;
  // Capped at the hard limit, so success may still leave fewer than asked: 8192 wanted with a hard
  // limit of 4096 gives 4096.
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, descriptors);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace

Result<ViewProcessEnd> ForkWebViewProcess() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return Failure("cannot start");
  const pid_t applet = getpid();
  const pid_t child = fork();
  if (child < 0) {
    // Built before the closes, which could overwrite errno.
    const Error failed = Failure("cannot start");
    close(ends[0]);
    close(ends[1]);
    return failed;
  }
  close(ends[child == 0 ? 0 : 1]);
  if (child == 0) return ViewProcessEnd{true, applet, ends[1]};
  return ViewProcessEnd{false, child, ends[0]};
}

// Who may watch is the applet's own rule, looked up (files, the name service) before the ids
// change and before the filter.
Status ConfineWebViewProcess(const ViewProcessEnd& end, int listener, size_t descriptors) {
  // The parent is checked after the death signal is requested: an applet that died before the
  // request sends none, but getppid then no longer matches.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != end.other) _exit(0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal, SIG_IGN);
  prctl(PR_SET_NAME, "qvo-webview", 0, 0, 0);
  KeepOnlyDescriptors(end.channel, listener);
  ThisProcessOwnerRule();
  if (getuid() == 0 || geteuid() == 0) {
    if (const Status left = LeaveRoot(); !left.ok()) return left;
  }
  if (!DropEveryCapability()) return Failure("cannot drop its capabilities");
  // Follows the change of ids, which can reset this flag.
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return Failure("cannot become undumpable");
  if (!RoomForDescriptors(descriptors)) return Failure("cannot raise its open-file limit");
  return InstallWebViewSyscallFilter();
}

}  // namespace qvo
