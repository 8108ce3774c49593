#include "platform/linux/device_writes_only_linux.hpp"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qvo {
namespace {

constexpr uint64_t kWriting = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                              LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                              LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                              LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                              LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;

Error Failed(const char* what) {
  return {errno, std::string("cannot limit writes to /dev: ") + what + ": " + std::strerror(errno)};
}

// What the kernel's Landlock version can hold: renaming across folders from version 2,
// truncating from version 3.
uint64_t HandledAccess(long version) {
  uint64_t access = kWriting | (version >= 2 ? LANDLOCK_ACCESS_FS_REFER : 0);
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
  if (version >= 3) access |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
  return access;
}

Status AddDevicesRule(int rules) {
  landlock_path_beneath_attr devices{};
  devices.allowed_access = LANDLOCK_ACCESS_FS_WRITE_FILE;
  devices.parent_fd = open("/dev", O_PATH | O_CLOEXEC | O_DIRECTORY);
  if (devices.parent_fd < 0) return Failed("/dev");
  const long added = syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &devices, 0);
  const Status status = added == 0 ? Status() : Status(Failed("landlock_add_rule"));
  close(devices.parent_fd);
  return status;
}

}  // namespace

Status AllowWritesOnlyToDevices() {
  const long version =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (version < 1) return Failed("Landlock");
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed("no_new_privs");
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs = HandledAccess(version);
  const int rules =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset, 0));
  if (rules < 0) return Failed("landlock_create_ruleset");
  Status status = AddDevicesRule(rules);
  if (status.ok() && syscall(SYS_landlock_restrict_self, rules, 0) != 0) {
    status = Failed("landlock_restrict_self");
  }
  close(rules);
  return status;
}

}  // namespace qvo
