#include "platform/process_confinement.hpp"

#include "platform/linux/ptrace_capability_linux.hpp"
#include "platform/linux/syscall_filter_linux.hpp"

namespace qvo {

void LimitPrivileges() { KeepOnlyLoweredPtraceCapability(); }

// Root's capabilities first: dropping the bounding set takes one of them. The command started
// before keeps what root's programs have.
std::string RefuseWritesToOtherProcesses(bool writesFrameFile) {
  const std::string capabilities = KeepOnlyPtraceCapabilityAsRoot();
  const std::string filter =
      InstallSyscallFilter(writesFrameFile ? NewFiles::kAllowed : NewFiles::kRefused);
  if (capabilities.empty() || filter.empty()) return capabilities + filter;
  return capabilities + "; " + filter;
}

}  // namespace qvo
