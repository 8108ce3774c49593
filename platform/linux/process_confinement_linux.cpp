#include "platform/process_confinement.hpp"

#include "platform/linux/hidraw_opener_linux.hpp"
#include "platform/linux/ptrace_capability_linux.hpp"
#include "platform/linux/syscall_filter_linux.hpp"

namespace qvo {

void LimitPrivileges() { KeepOnlyLoweredPtraceCapability(); }

// Root's capabilities first: dropping the bounding set takes one of them. The command started
// before keeps what root's programs have.
Status RefuseWritesToOtherProcesses(bool writesFrameFile) {
  const Status capabilities = KeepOnlyPtraceCapabilityAsRoot();
  return Joined(capabilities,
                InstallSyscallFilter(writesFrameFile ? NewFiles::kAllowed : NewFiles::kRefused));
}

Status KeepLcdNodeReachable(const std::string& namedNode) { return StartHidrawOpener(namedNode); }

}  // namespace qvo
