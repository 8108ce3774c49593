#pragma once
#include <sys/types.h>

#include <string>

#include "platform/process_memory.hpp"

namespace qvo {

// Reads with process_vm_readv, which needs ptrace read access to the target; it never
// attaches to, stops or writes to the process. Through CAP_SYS_PTRACE, when the applet holds
// it, it opens only its own user's processes, and the capability is effective from Open to
// Close only. The kernel checks its own rule at every read; the applet's rule, which the
// capability stands in for, is checked again after each read as well: a process that ran
// another program since it was opened (a set-user-id one, say) or no longer passes the rule
// gives nothing, what was read is wiped, and no further read of it is made until reopened.
class LinuxProcessMemory final : public ProcessMemory {
 public:
  ~LinuxProcessMemory() override { Close(); }
  MemoryError Open(int32_t pid) override;
  MemoryError CheckAccess() override;
  MemoryError Read(uint64_t address, void* buffer, size_t size) override;
  // One process_vm_readv for all pieces (at most kMostPieces).
  MemoryError ReadAll(std::span<const MemoryPiece> pieces) override;
  void Close() override;

  static constexpr size_t kMostPieces = 16;

 private:
  MemoryError ReadAt(uint64_t address, void* buffer, size_t size);
  // kNone while the opened process is the one opened and may still be read by the rule.
  MemoryError StillTheOneOpened();
  MemoryError Checked(MemoryError read, std::span<const MemoryPiece> pieces);

  pid_t pid_ = 0;
  std::string identity_;  // with the capability only: the program the process ran at Open
  bool changed_ = false;
};

}  // namespace qvo
