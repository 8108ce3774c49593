#include "platform/linux/ptrace_capability_linux.hpp"

#include "platform/linux/leave_root_linux.hpp"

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
constexpr uint32_t kKillBit = 1u << CAP_KILL;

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

Error Failure(const char* step) { return {errno, std::string(step) + ": " + std::strerror(errno)}; }

// Needs CAP_SETPCAP, so it comes before the other sets lose it. The loop ends at the first
// number this kernel does not know.
// On failure errno tells why the first drop failed.
bool DropBoundingSetBut(uint32_t kept) {
  int firstError = 0;
  for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
    const bool keep = capability < 32 && (kept & (1u << capability)) != 0;
    if (keep || prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) == 0) continue;
    if (firstError == 0) firstError = errno;
  }
  errno = firstError;
  return firstError == 0;
}

}  // namespace

// Every step is tried; the first failure is told. Root without the capability (a container
// may take it away) keeps none at all. CAP_KILL stays for a game that root started, which
// keeps root's ids and would no longer take the applet's signals.
Status KeepOnlyPtraceCapabilityAsRoot(bool signalsRootsCommand) {
  if (!RunsAsRoot()) return {};
  const uint32_t kept = kPtraceBit | (signalsRootsCommand ? kKillBit : 0);
  Status failures;
  if (!DropBoundingSetBut(kept)) failures = Failure("cannot drop root's bounding capabilities");
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  CapabilitySets sets;
  const uint32_t permitted = Get(sets) ? sets.data[0].permitted & kept : 0;
  failures = Joined(failures, LeaveRoot());
  if (!Set(permitted, permitted))
    failures = Joined(failures, Failure("cannot drop root's capabilities"));
  return failures;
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
