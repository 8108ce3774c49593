/*
 * Picks the ordinary user a root process is to become and moves the process to it. LeaveRoot takes
 * the ids from UserToBecome, looks both up in the namespace's maps with IdMapped, then changes
 * groups, uid and dumpable flag in an order the kernel's rules dictate. A checked step that fails
 * ends the sequence and leaves the earlier ones in force.
 */
#include "platform/linux/leave_root_linux.hpp"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace qvo {
namespace {

constexpr uint32_t kNobody = 65534;

// An id a user may have: not root's, nor -1, which setresuid takes for "unchanged".
bool Ordinary(std::optional<uint32_t> id) { return id && *id != 0 && *id != UINT32_MAX; }

// The whole text must be one decimal number: "1000" gives 1000, while "", "1000x", "-1" and
// "4294967296" give nothing.
std::optional<uint32_t> IdFrom(const char* text) {
  if (!text) return std::nullopt;
  uint32_t id = 0;
  const char* const end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, id);
  if (error != std::errc{} || stop != end || stop == text) return std::nullopt;
  return id;
}

std::string ReadWhole(const char* path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

Error Failure(const char* step) {
  return {errno, std::string("cannot leave root: ") + step + ": " + std::strerror(errno)};
}

}  // namespace

UserIds UserToBecome(uid_t realUser, gid_t realGroup, const char* sudoUser, const char* sudoGroup) {
  if (realUser != 0) return {realUser, realGroup};
  const std::optional<uint32_t> sudo = IdFrom(sudoUser);
  if (!Ordinary(sudo)) return {kNobody, kNobody};
  const std::optional<uint32_t> group = IdFrom(sudoGroup);
  return {*sudo, Ordinary(group) ? *group : kNobody};
}

bool IdMapped(std::string_view idMap, uint32_t id) {
  std::istringstream lines{std::string(idMap)};
  uint64_t inside = 0, outside = 0, count = 0;
  while (lines >> inside >> outside >> count) {
    // The first test keeps the subtraction from wrapping. The line "0 1000 1" covers id 0 alone.
    if (id >= inside && id - inside < count) return true;
  }
  return false;
}

// Keeping the capabilities across the change of uid needs PR_SET_KEEPCAPS; the kernel clears
// the effective set, which the caller sets again.
Status LeaveRoot() {
  const UserIds to =
      UserToBecome(getuid(), getgid(), std::getenv("SUDO_UID"), std::getenv("SUDO_GID"));
  // One unmapped id is enough to stay, and staying counts as success. A map that can't be read is
  // empty text, so it covers nothing.
  if (!IdMapped(ReadWhole("/proc/self/uid_map"), to.user) ||
      !IdMapped(ReadWhole("/proc/self/gid_map"), to.group)) {
    return {};
  }
  // Both group calls need CAP_SETGID in the effective set, which the change of uid clears.
  if (setgroups(0, nullptr) != 0) return Failure("setgroups");
  if (setresgid(to.group, to.group, to.group) != 0) return Failure("setresgid");
  if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return Failure("PR_SET_KEEPCAPS");
  if (setresuid(to.user, to.user, to.user) != 0) return Failure("setresuid");
  prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  // Comes after the id changes because the kernel resets this flag when the effective ids change.
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return Failure("PR_SET_DUMPABLE");
  return {};
}

}  // namespace qvo
