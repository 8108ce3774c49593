#include "platform/linux/syscall_filter_linux.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qvo {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
constexpr uint32_t kForeignCallBit = __X32_SYSCALL_BIT;  // x32 calls share the arch value
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
constexpr uint32_t kForeignCallBit = 0;
#elif defined(__i386__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_I386;
constexpr uint32_t kForeignCallBit = 0;
#else
#error "the system-call filter knows x86_64, aarch64 and i386"
#endif

constexpr std::array<uint32_t, 6> kRefusedCalls = {
    SYS_process_vm_writev, SYS_ptrace, SYS_process_madvise, SYS_pidfd_getfd, SYS_execve, SYS_execveat};

constexpr uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);

sock_filter Load(uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
sock_filter Return(uint32_t action) { return BPF_STMT(BPF_RET | BPF_K, action); }
// On equality go on with the next instruction, else skip one (the refusal that follows).
sock_filter UnlessEqualSkipOne(uint32_t value) { return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1); }
sock_filter IfEqualSkipOne(uint32_t value) { return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0); }
sock_filter UnlessAtLeastSkipOne(uint32_t value) { return BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, value, 0, 1); }
sock_filter SkipOne() { return BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0); }

// Arch check, foreign-table check, a test and a refusal per refused call, then allow.
using FilterProgram = std::array<sock_filter, 7 + 2 * kRefusedCalls.size()>;

FilterProgram MakeFilterProgram() {
  FilterProgram program{};
  size_t next = 0;
  program[next++] = Load(offsetof(seccomp_data, arch));
  program[next++] = IfEqualSkipOne(kNativeArch);
  program[next++] = Return(kRefuse);
  program[next++] = Load(offsetof(seccomp_data, nr));
  program[next++] = kForeignCallBit ? UnlessAtLeastSkipOne(kForeignCallBit) : SkipOne();
  program[next++] = Return(kRefuse);
  for (const uint32_t call : kRefusedCalls) {
    program[next++] = UnlessEqualSkipOne(call);
    program[next++] = Return(kRefuse);
  }
  program[next] = Return(SECCOMP_RET_ALLOW);
  return program;
}

}  // namespace

std::string InstallSyscallFilter() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return std::string("cannot set no_new_privs: ") + std::strerror(errno);
  }
  FilterProgram program = MakeFilterProgram();
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0) {
    return std::string("cannot install the system-call filter: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace qvo
