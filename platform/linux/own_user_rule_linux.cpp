#include "platform/linux/own_user_rule_linux.hpp"

#include <unistd.h>

#include <charconv>

#include "platform/linux/proc_status_linux.hpp"

namespace qvo {

bool OwnedByUser(std::string_view status, uid_t user) {
  const auto field = StatusField(status, "Uid");
  if (!field) return false;
  const char* next = field->data();
  const char* const end = field->data() + field->size();
  for (int id = 0; id < 4; ++id) {
    while (next < end && (*next == '\t' || *next == ' ')) ++next;
    uid_t value = 0;
    const auto [stop, error] = std::from_chars(next, end, value);
    if (error != std::errc{} || value != user) return false;
    next = stop;
  }
  return next == end;
}

std::optional<bool> OwnedByAppletUser(int32_t pid) {
  const auto status = ReadProcStatus(pid);
  if (!status) return std::nullopt;
  return OwnedByUser(*status, getuid());
}

}  // namespace qvo
