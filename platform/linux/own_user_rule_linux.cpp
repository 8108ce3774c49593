#include "platform/linux/own_user_rule_linux.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "platform/linux/proc_status_linux.hpp"

namespace qvo {
namespace {

// A "Name:" line of exactly four ids, each equal to id.
bool FourIdsAre(std::string_view status, std::string_view name, uint32_t id) {
  const auto field = StatusField(status, name);
  if (!field) return false;
  const char* next = field->data();
  const char* const end = field->data() + field->size();
  for (int count = 0; count < 4; ++count) {
    while (next < end && (*next == '\t' || *next == ' ')) ++next;
    uint32_t value = 0;
    const auto [stop, error] = std::from_chars(next, end, value);
    if (error != std::errc{} || value != id) return false;
    next = stop;
  }
  return next == end;
}

// The owner of the files in /proc/PID: the process's effective ids while it is dumpable, else
// root's (the folder itself keeps the effective ids either way).
bool ProcFilesOwnedBy(int32_t pid, uid_t user, gid_t group) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  struct stat folder {};
  return stat(path, &folder) == 0 && folder.st_uid == user && folder.st_gid == group;
}

}  // namespace

bool OwnedByUser(std::string_view status, uid_t user, gid_t group) {
  return FourIdsAre(status, "Uid", user) && FourIdsAre(status, "Gid", group);
}

bool HoldsNoPermittedCapability(std::string_view status) {
  const auto field = StatusField(status, "CapPrm");
  return field && !field->empty() && field->find_first_not_of('0') == std::string_view::npos;
}

std::optional<bool> OwnedByAppletUser(int32_t pid) {
  const auto status = ReadProcStatus(pid);
  if (!status) return std::nullopt;
  return OwnedByUser(*status, getuid(), getgid()) && HoldsNoPermittedCapability(*status) &&
         ProcFilesOwnedBy(pid, getuid(), getgid());
}

}  // namespace qvo
