#pragma once
#include <string>

namespace qvo {

// Sets no_new_privs and a seccomp filter under which the kernel answers EPERM to every call
// that writes to or takes control of another process (process_vm_writev, ptrace,
// process_madvise, pidfd_getfd) or runs a new program (execve, execveat), and to every call of
// a foreign system-call table. For this process and any it starts later. Empty, or why it
// failed.
std::string InstallSyscallFilter();

}  // namespace qvo
