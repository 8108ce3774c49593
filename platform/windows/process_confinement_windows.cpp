#include "platform/process_confinement.hpp"

namespace qvo {

// The Windows applet holds no privilege beyond its user's, and it opens clients with read
// rights only (PROCESS_VM_READ | PROCESS_QUERY_LIMITED_INFORMATION): there is nothing to drop.
void LimitPrivileges() {}

// Windows has no per-process system-call filter the applet could set on itself.
Status RefuseWritesToOtherProcesses(const Confinement& /*confinement*/) { return {}; }
Status CheckConfinement(const Confinement& /*confinement*/) { return {}; }

// The Windows applet has no LCD node of its own to open.
Status KeepLcdNodeReachable(const std::string& /*namedNode*/) { return {}; }

}  // namespace qvo
