#include "platform/linux/ptrace_capability_linux.hpp"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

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

bool RunsAsRoot() { return getuid() == 0 || geteuid() == 0; }

// Only the capability itself: nothing the kernel lists beside it.
bool HoldsOnlyPtrace(const CapabilitySets& sets) {
  return sets.data[0].permitted == kPtraceBit && sets.data[0].effective == kPtraceBit &&
         sets.data[0].inheritable == 0 && sets.data[1].permitted == 0 &&
         sets.data[1].effective == 0 && sets.data[1].inheritable == 0;
}

// Needs CAP_SETPCAP, so it comes before the other sets lose it. The loop ends at the first
// number this kernel does not know.
bool DropBoundingSetButPtrace() {
  for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
    if (capability == CAP_SYS_PTRACE) continue;
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  return true;
}

}  // namespace

std::string KeepOnlyPtraceCapabilityAsRoot() {
  if (!RunsAsRoot()) return {};
  const auto failure = [](const char* step) { return std::string(step) + ": " + std::strerror(errno); };
  if (!DropBoundingSetButPtrace()) return failure("cannot drop root's bounding capabilities");
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
    return failure("cannot clear root's ambient capabilities");
  }
  CapabilitySets sets;
  if (!Set(kPtraceBit, kPtraceBit) || !Get(sets)) return failure("cannot drop root's capabilities");
  if (!HoldsOnlyPtrace(sets)) return "root's capabilities still hold more than CAP_SYS_PTRACE";
  return {};
}

bool KeepOnlyLoweredPtraceCapability() {
  held = false;
  if (RunsAsRoot()) return false;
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
