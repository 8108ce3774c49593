#pragma once
#include <string>

#include "platform/result.hpp"

namespace qvo {

// Sets no_new_privs and a seccomp filter that allows only the calls the applet makes once it
// runs, each for its reason (the tables in the source). Refused among others: every call that
// writes to or takes control of another process (process_vm_writev, ptrace, process_madvise,
// pidfd_getfd) or runs a new program (execve, execveat); SysV shared memory, message queues
// and semaphores; unix sockets; links, and renames and removals but those of the frame file
// where newFiles allows it; changes of a file's mode or owner and of the process's ids;
// pushing input into a terminal (TIOCSTI, TIOCLINUX); new processes (clone without
// CLONE_THREAD); every call of a foreign system-call table. No file may be opened for writing
// or truncating (open and openat with O_WRONLY, O_RDWR or O_TRUNC), but a new one where
// newFiles allows it (O_CREAT|O_EXCL, which never opens a file that exists): /proc/PID/mem is
// never opened so. For every thread of this process and any it starts later. A failure's code
// is the system's error number.
// kAllowed for the frame file's writer alone, which also renames and removes files.
enum class NewFiles { kRefused, kAllowed };
Status InstallSyscallFilter(NewFiles newFiles);

// The web view's own process, stricter: its network calls on sockets it was given or accepted
// (no socket but the kernel's socket diagnostics, no connect, bind or listen), its channel to
// the applet, memory, threads and clocks. Refused besides what the applet may not do: every
// path opened (open, openat, openat2), every read of another process (process_vm_readv, ptrace)
// and every signal to one (kill, tkill, tgkill but to its own threads, sigqueue), capset,
// prlimit, wait. For every thread of this process and any it starts later. A failure's code is
// the system's error number.
Status InstallWebViewSyscallFilter();

}  // namespace qvo
