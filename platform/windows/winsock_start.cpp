#include "platform/windows/winsock_start.hpp"

#include "platform/windows/win32.hpp"
// After win32.hpp, which keeps <windows.h> from pulling in the old winsock.h.
#include <winsock2.h>

namespace qvo {

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace qvo
