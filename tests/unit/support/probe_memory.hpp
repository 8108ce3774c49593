#pragma once
#include <map>
#include <vector>

#include "platform/process_memory.hpp"

namespace qvo::test {

// Memory the scanner only opens to see whether it may: every process may be read unless
// given an error, which, as on Linux, the open does not tell but the access check does.
// Records the processes opened.
class ProbeMemory final : public ProcessMemory {
 public:
  MemoryError Open(int32_t pid) override {
    opened.push_back(pid);
    pid_ = pid;
    return MemoryError::kNone;
  }
  MemoryError CheckAccess() override {
    const auto error = errors.find(pid_);
    return error == errors.end() ? MemoryError::kNone : error->second;
  }
  MemoryError Read(uint64_t, void*, size_t) override { return MemoryError::kUnreadable; }
  void Close() override {}

  std::map<int32_t, MemoryError> errors;
  std::vector<int32_t> opened;

 private:
  int32_t pid_ = 0;
};

}  // namespace qvo::test
