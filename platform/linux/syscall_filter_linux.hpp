#pragma once
#include <string>

#include "platform/result.hpp"

namespace qvo {

// Sets no_new_privs and a seccomp filter under which the kernel answers EPERM to every call
// that writes to or takes control of another process (process_vm_writev, ptrace,
// process_madvise, pidfd_getfd) or runs a new program (execve, execveat), and to every call of
// a foreign system-call table. No file may be opened for writing or truncating (open and
// openat with O_WRONLY, O_RDWR or O_TRUNC), but a new one where newFiles allows it
// (O_CREAT|O_EXCL, which never opens a file that exists): /proc/PID/mem is never opened so.
// Calls that open or change files out of the filter's sight are refused (io_uring,
// open_by_handle_at, creat, truncate; openat2 with ENOSYS, which sends the C library back to
// openat). For every thread of this process and any process it starts later. A failure's code
// is the system's error number.
enum class NewFiles { kRefused, kAllowed };
Status InstallSyscallFilter(NewFiles newFiles);

}  // namespace qvo
