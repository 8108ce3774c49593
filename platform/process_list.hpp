#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

// The machine's processes, in the order the system lists them. A name is no proof: any
// process may call itself anything.
class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // Refills ids (kept by the caller, so a scan reuses its buffer).
  virtual void EnumerateProcesses(std::vector<int32_t>& ids) = 0;
  // The base name of the process's executable; empty when the process cannot be asked.
  virtual std::string ProcessName(int32_t pid) = 0;
  // Refills ids with the processes whose executable is named exactly `name`, in listing
  // order. Every listed process is examined; a system with a cheaper way to tell which
  // processes cannot bear the name uses it.
  virtual void ListProcessesNamed(std::string_view name, std::vector<int32_t>& ids);
};

}  // namespace qvo
