#pragma once
#include <sys/types.h>

#include <cstddef>

#include "platform/result.hpp"

namespace qvo {

// The web view is served by a process of its own, so that the threads that parse network input
// never belong to a process that holds a capability: the applet's may hold CAP_SYS_PTRACE.

// One end of the channel between the applet and its view's process (a unix SOCK_SEQPACKET pair,
// close-on-exec), and the other side's pid.
struct ViewProcessEnd {
  bool inView = false;  // this is the view's process
  pid_t other = 0;
  int channel = -1;
};

// Forks the view's process. Before any thread starts. A failure's code is the system's error
// number.
Result<ViewProcessEnd> ForkWebViewProcess();

// In the view's process, before it serves: ends with the applet (and at once if the applet
// already ended); named "qvo-webview"; keeps only the standard descriptors, the channel and the
// listening socket; ignores the terminal's stop signals (the applet's end ends it); run as
// root, becomes the user the applet becomes; holds no capability in any set, ambient included;
// not dumpable; may open `descriptors` at once; then its own system-call filter
// (InstallWebViewSyscallFilter), no_new_privs with it. A failure's code is the system's error
// number.
Status ConfineWebViewProcess(const ViewProcessEnd& end, int listener, size_t descriptors);

}  // namespace qvo
