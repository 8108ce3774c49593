/*
 * Climbs from a process to its parents by the PPid field of each status text until the ancestor or
 * the top is reached.
 */
#include "platform/linux/process_ancestry_linux.hpp"

#include <charconv>

#include "platform/linux/proc_status_linux.hpp"

namespace qvo {
namespace {

// Far deeper than any real process tree; ends the walk should /proc ever show a cycle.
constexpr int kDeepestTree = 4096;

}  // namespace

std::optional<int32_t> ParentInStatus(std::string_view status) {
  const auto field = StatusField(status, "PPid");
  if (!field) return std::nullopt;
  int32_t parent = -1;
  const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), parent);
  if (error != std::errc{} || end != field->data() + field->size() || parent < 0)
    return std::nullopt;
  return parent;
}

bool IsDescendantOf(int32_t pid, int32_t ancestor) {
  // A process is not its own descendant.
  if (pid <= 0 || ancestor <= 0 || pid == ancestor) return false;
  for (int depth = 0; depth < kDeepestTree && pid > 1; ++depth) {
    const auto status = ReadProcStatus(pid);
    const auto parent = status ? ParentInStatus(*status) : std::nullopt;
    // A process that ends during the walk breaks the chain, and the answer is no.
    if (!parent) return false;
    // Compared before moving up, so ancestor 1 is found although the loop stops at pid 1.
    if (*parent == ancestor) return true;
    pid = *parent;
  }
  return false;
}

}  // namespace qvo
