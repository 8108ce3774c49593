#include "platform/process_confinement.hpp"

#include "platform/linux/ptrace_capability_linux.hpp"
#include "platform/linux/syscall_filter_linux.hpp"

namespace qvo {

void LimitPrivileges() { KeepOnlyLoweredPtraceCapability(); }

std::string RefuseWritesToOtherProcesses() { return InstallSyscallFilter(); }

}  // namespace qvo
