#pragma once
#include <sys/types.h>

#include <optional>
#include <string_view>

#include "platform/result.hpp"

namespace qvo {

struct UserIds {
  uid_t user;
  gid_t group;
};

// Whom a root applet becomes. The user who started a set-user-id root applet (its real ids;
// its environment is that user's to choose); else the user sudo names (SUDO_UID, SUDO_GID),
// who asked for the applet and whose folders the frame file may go to; else nobody (65534),
// who owns nothing. Never uid 0. The environment's values as given, null when unset.
UserIds UserToBecome(uid_t realUser, gid_t realGroup, const char* sudoUser, const char* sudoGroup);

// Whether a line of an id map ("inside outside count" lines) covers id.
bool IdMapped(std::string_view idMap, uint32_t id);

// Run as root: becomes UserToBecome (every uid and gid, no supplementary group) keeping the
// permitted capabilities, which the caller then makes effective, and no longer dumpable. In a
// user namespace that maps neither of those ids it stays (its uid 0 is an ordinary user
// outside, and owns no file of the system). A failure's code is the system's error number.
Status LeaveRoot();

}  // namespace qvo
