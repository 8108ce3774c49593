#pragma once
#include <sys/types.h>

#include "platform/process_memory.hpp"

namespace qvo {

// Reads with process_vm_readv, which needs ptrace read access to the target; it never
// attaches to, stops or writes to the process. Through CAP_SYS_PTRACE, when the applet holds
// it, it opens only its own user's processes, and the capability is effective from Open to
// Close only.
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
  pid_t pid_ = 0;
};

}  // namespace qvo
