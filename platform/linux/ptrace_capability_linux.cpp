#include "platform/linux/ptrace_capability_linux.hpp"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace qvo {
namespace {

bool held = false;

constexpr uint32_t kPtraceBit = 1u << CAP_SYS_PTRACE;  // CAP_SYS_PTRACE < 32: in the first word

struct CapabilitySets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool Get(CapabilitySets& sets) { return syscall(SYS_capget, &sets.header, sets.data) == 0; }

bool Set(uint32_t permitted, uint32_t effective) {
  CapabilitySets sets;
  sets.data[0].permitted = permitted;
  sets.data[0].effective = effective;
  return syscall(SYS_capset, &sets.header, sets.data) == 0;
}

}  // namespace

bool KeepOnlyLoweredPtraceCapability() {
  held = false;
  if (getuid() == 0 || geteuid() == 0) return false;
  CapabilitySets sets;
  if (!Get(sets)) return false;
  const uint32_t ptrace = sets.data[0].permitted & kPtraceBit;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  held = Set(ptrace, 0) && ptrace != 0;
  return held;
}

bool PtraceCapabilityHeld() { return held; }

void RaisePtraceCapability() {
  if (held) Set(kPtraceBit, kPtraceBit);
}

void LowerPtraceCapability() {
  if (held) Set(kPtraceBit, 0);
}

}  // namespace qvo
