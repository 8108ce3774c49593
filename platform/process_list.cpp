#include "platform/process_list.hpp"

#include <algorithm>

namespace qvo {

// erase_if asks each process once, in listing order, as the names are kept for.
void ProcessList::ListProcessesNamed(std::string_view name, std::vector<int32_t>& ids) {
  EnumerateProcesses(ids);
  std::erase_if(ids, [&](int32_t pid) { return ProcessName(pid) != name; });
}

}  // namespace qvo
