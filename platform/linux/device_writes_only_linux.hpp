#pragma once
#include "platform/result.hpp"

namespace qvo {

// Under Landlock, from here on this process and what it starts may write (or create, remove,
// rename, truncate) no file outside /dev, and may trace or write to no process outside its
// domain. Sets no_new_privs first. A failure's code is the system's error number (ENOSYS or
// EOPNOTSUPP: no Landlock in this kernel); nothing is restricted then.
Status AllowWritesOnlyToDevices();

}  // namespace qvo
