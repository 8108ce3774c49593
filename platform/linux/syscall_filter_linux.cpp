#include "platform/linux/syscall_filter_linux.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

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

// io_uring opens and writes files out of the filter's sight; open_by_handle_at and creat
// open without flags it could check; truncate changes a file it never opens.
constexpr uint32_t kRefusedCalls[] = {
    SYS_process_vm_writev,
    SYS_ptrace,
    SYS_process_madvise,
    SYS_pidfd_getfd,
    SYS_execve,
    SYS_execveat,
    SYS_io_uring_setup,
    SYS_io_uring_enter,
    SYS_io_uring_register,
    SYS_open_by_handle_at,
    SYS_truncate,
#ifdef SYS_truncate64
    SYS_truncate64,
#endif
#ifdef SYS_creat
    SYS_creat,
#endif
};

// The calls that open a path, and which argument holds their flags.
struct OpenCall {
  uint32_t call;
  uint32_t flagsArgument;
};
constexpr OpenCall kOpenCalls[] = {
#ifdef SYS_open
    {SYS_open, 1},
#endif
    {SYS_openat, 2},
};

constexpr uint32_t kWritingFlags = O_WRONLY | O_RDWR | O_TRUNC;
constexpr uint32_t kNewFileFlags = O_CREAT | O_EXCL;

constexpr uint32_t Refusal(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA);
}
constexpr uint32_t kRefuse = Refusal(EPERM);
// Its flags sit in a structure the filter cannot read; ENOSYS sends the C library back to openat.
constexpr uint32_t kRefuseOpenat2 = Refusal(ENOSYS);

// The arguments' low words: flags are an int, the kernel ignores the rest. All three
// architectures are little-endian.
uint32_t ArgumentOffset(uint32_t index) {
  return static_cast<uint32_t>(offsetof(seccomp_data, args) + index * sizeof(uint64_t));
}

sock_filter Load(uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }
sock_filter Return(uint32_t action) { return BPF_STMT(BPF_RET | BPF_K, action); }
sock_filter KeepBits(uint32_t mask) { return BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask); }
// Jumps forward: to the next instruction plus the offset given for each outcome.
sock_filter IfEqual(uint32_t value, uint8_t skipWhenEqual, uint8_t skipOtherwise) {
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, skipWhenEqual, skipOtherwise);
}
sock_filter IfAtLeast(uint32_t value, uint8_t skipWhenTrue, uint8_t skipOtherwise) {
  return BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, value, skipWhenTrue, skipOtherwise);
}
sock_filter IfAnyBit(uint32_t mask, uint8_t skipWhenTrue, uint8_t skipOtherwise) {
  return BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, skipWhenTrue, skipOtherwise);
}
sock_filter Skip(uint32_t count) { return BPF_JUMP(BPF_JMP | BPF_JA, count, 0, 0); }

using FilterProgram = std::vector<sock_filter>;

// The call's number, refused outright for another architecture or a foreign table.
void CheckArchitecture(FilterProgram& program) {
  program.push_back(Load(offsetof(seccomp_data, arch)));
  program.push_back(IfEqual(kNativeArch, 1, 0));
  program.push_back(Return(kRefuse));
  program.push_back(Load(offsetof(seccomp_data, nr)));
  program.push_back(kForeignCallBit ? IfAtLeast(kForeignCallBit, 0, 1) : Skip(1));
  program.push_back(Return(kRefuse));
}

void RefuseOutright(FilterProgram& program, uint32_t call, uint32_t action) {
  program.push_back(IfEqual(call, 0, 1));
  program.push_back(Return(action));
}

// Each open call loads its flags and goes to the flag check, which follows the final allow.
void SendOpensToFlagCheck(FilterProgram& program) {
  std::vector<size_t> jumps;
  for (const OpenCall& open : kOpenCalls) {
    program.push_back(IfEqual(open.call, 0, 2));
    program.push_back(Load(ArgumentOffset(open.flagsArgument)));
    jumps.push_back(program.size());
    program.push_back(Skip(0));
  }
  program.push_back(Return(SECCOMP_RET_ALLOW));
  for (const size_t jump : jumps)
    program[jump].k = static_cast<uint32_t>(program.size() - jump - 1);
}

// Opening for writing (or truncating) only what the same call creates, where new files are
// allowed at all: an existing file, /proc/PID/mem among them, is never opened so.
void CheckOpenFlags(FilterProgram& program, NewFiles newFiles) {
  program.push_back(IfAnyBit(kWritingFlags, 0, 3));
  program.push_back(KeepBits(kNewFileFlags));
  // Where new files are refused, a value the masked flags never equal.
  program.push_back(IfEqual(newFiles == NewFiles::kAllowed ? kNewFileFlags : ~0u, 1, 0));
  program.push_back(Return(kRefuse));
  program.push_back(Return(SECCOMP_RET_ALLOW));
}

FilterProgram MakeFilterProgram(NewFiles newFiles) {
  FilterProgram program;
  CheckArchitecture(program);
  for (const uint32_t call : kRefusedCalls) RefuseOutright(program, call, kRefuse);
  RefuseOutright(program, SYS_openat2, kRefuseOpenat2);
  SendOpensToFlagCheck(program);
  CheckOpenFlags(program, newFiles);
  return program;
}

}  // namespace

Status InstallSyscallFilter(NewFiles newFiles) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return Error{errno, std::string("cannot set no_new_privs: ") + std::strerror(errno)};
  }
  FilterProgram program = MakeFilterProgram(newFiles);
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // Threads already running get it too.
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0) {
    return Error{errno,
                 std::string("cannot install the system-call filter: ") + std::strerror(errno)};
  }
  return {};
}

}  // namespace qvo
