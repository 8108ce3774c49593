#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace qvo {

enum class MemoryError {
  kNone,
  kNoProcess,     // gone, or never was
  kAccessDenied,  // the system's rules forbid reading it
  kUnreadable,    // nothing mapped there
};

// One range of the other process and where its bytes go.
struct MemoryPiece {
  uint64_t address;
  void* buffer;
  size_t size;
};

// Reads another process's memory, without ever writing to it. Open, any number of reads,
// Close; addresses are those of the other process.
class ProcessMemory {
 public:
  virtual ~ProcessMemory() = default;
  // Where opening asks the system nothing (Linux), a process that may not be read, or is gone,
  // opens all the same and its first read tells; CheckAccess asks at once.
  virtual MemoryError Open(int32_t pid) = 0;
  // Whether the opened process may be read at all.
  virtual MemoryError CheckAccess() { return MemoryError::kNone; }
  virtual MemoryError Read(uint64_t address, void* buffer, size_t size) = 0;
  // Every piece, whole; kNone only when all were read. Systems that can gather several ranges
  // in one call do so; elsewhere it is one Read a piece.
  virtual MemoryError ReadAll(std::span<const MemoryPiece> pieces) {
    for (const MemoryPiece& piece : pieces) {
      if (const MemoryError error = Read(piece.address, piece.buffer, piece.size);
          error != MemoryError::kNone) {
        return error;
      }
    }
    return MemoryError::kNone;
  }
  virtual void Close() = 0;
};

}  // namespace qvo
