#include "platform/linux/process_memory_linux.hpp"

#include <sys/uio.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/exec_identity_linux.hpp"
#include "platform/linux/own_user_rule_linux.hpp"
#include "platform/linux/ptrace_capability_linux.hpp"

namespace qvo {
namespace {

MemoryError FromErrno(int error) {
  switch (error) {
    case EPERM:
    case EACCES:
      return MemoryError::kAccessDenied;
    case ESRCH:
      return MemoryError::kNoProcess;
    default:
      return MemoryError::kUnreadable;
  }
}

// Only with the capability: without it the kernel's own rules keep other users out.
MemoryError OwnUserRule(int32_t pid) {
  if (!PtraceCapabilityHeld()) return MemoryError::kNone;
  const auto owned = OwnedByAppletUser(pid);
  if (!owned) return MemoryError::kNoProcess;
  return *owned ? MemoryError::kNone : MemoryError::kAccessDenied;
}

}  // namespace

// Asks the kernel nothing yet: the reads themselves fail on a process that may not be read.
// The program it runs is taken once the capability is raised: the kernel shows it only to a
// reader with access.
MemoryError LinuxProcessMemory::Open(int32_t pid) {
  Close();
  if (pid <= 0) return MemoryError::kNoProcess;
  if (const MemoryError refused = OwnUserRule(pid); refused != MemoryError::kNone) return refused;
  RaisePtraceCapability();
  pid_ = pid;
  if (PtraceCapabilityHeld()) {
    const auto identity = ExecIdentity(pid);
    if (!identity) {
      Close();
      return MemoryError::kNoProcess;
    }
    identity_ = *identity;
  }
  return MemoryError::kNone;
}

// The kernel checks access before it touches memory, so a read at address 0 tells a
// readable process (EFAULT) from a forbidden (EPERM) or vanished (ESRCH) one.
MemoryError LinuxProcessMemory::CheckAccess() {
  char probe = 0;
  const MemoryError error = ReadAt(0, &probe, 1);
  if (error == MemoryError::kNone || error == MemoryError::kUnreadable) return MemoryError::kNone;
  return error;
}

void LinuxProcessMemory::Close() {
  if (pid_ > 0) LowerPtraceCapability();
  pid_ = 0;
  identity_.clear();
  changed_ = false;
}

MemoryError LinuxProcessMemory::ReadAt(uint64_t address, void* buffer, size_t size) {
  iovec local{buffer, size};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size};
  const ssize_t got = process_vm_readv(pid_, &local, 1, &remote, 1, 0);
  if (got == static_cast<ssize_t>(size)) return MemoryError::kNone;
  return got < 0 ? FromErrno(errno) : MemoryError::kUnreadable;
}

// Looked at after the read: an exec that replaced the memory read has also replaced the ids
// and the program seen now (the kernel swaps memory and credentials under one lock).
MemoryError LinuxProcessMemory::StillTheOneOpened() {
  if (!PtraceCapabilityHeld()) return MemoryError::kNone;
  if (const MemoryError refused = OwnUserRule(pid_); refused != MemoryError::kNone) return refused;
  return ExecIdentity(pid_) == identity_ ? MemoryError::kNone : MemoryError::kAccessDenied;
}

// A failed read gives its caller nothing to use: only what was read is checked.
MemoryError LinuxProcessMemory::Checked(MemoryError read, std::span<const MemoryPiece> pieces) {
  if (read != MemoryError::kNone) return read;
  const MemoryError still = StillTheOneOpened();
  if (still == MemoryError::kNone) return read;
  changed_ = true;
  for (const MemoryPiece& piece : pieces) std::memset(piece.buffer, 0, piece.size);
  return still;
}

MemoryError LinuxProcessMemory::Read(uint64_t address, void* buffer, size_t size) {
  if (pid_ <= 0) return MemoryError::kNoProcess;
  if (changed_) return MemoryError::kAccessDenied;
  const MemoryPiece piece{address, buffer, size};
  return Checked(ReadAt(address, buffer, size), {&piece, 1});
}

// The kernel stops at the first range it cannot read, so a short count means at least one
// piece is missing.
MemoryError LinuxProcessMemory::ReadAll(std::span<const MemoryPiece> pieces) {
  if (pid_ <= 0) return MemoryError::kNoProcess;
  if (changed_) return MemoryError::kAccessDenied;
  if (pieces.size() > kMostPieces) return ProcessMemory::ReadAll(pieces);
  iovec local[kMostPieces];
  iovec remote[kMostPieces];
  size_t total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    local[i] = {pieces[i].buffer, pieces[i].size};
    remote[i] = {reinterpret_cast<void*>(static_cast<uintptr_t>(pieces[i].address)),
                 pieces[i].size};
    total += pieces[i].size;
  }
  const auto count = static_cast<unsigned long>(pieces.size());
  const ssize_t got = process_vm_readv(pid_, local, count, remote, count, 0);
  if (got == static_cast<ssize_t>(total)) return Checked(MemoryError::kNone, pieces);
  return Checked(got < 0 ? FromErrno(errno) : MemoryError::kUnreadable, pieces);
}

}  // namespace qvo
