#include "platform/windows/win32.hpp"
// After win32.hpp: bcrypt.h needs the types of <windows.h>.
#include <bcrypt.h>

#include "platform/random_bytes.hpp"

namespace qvo {

std::optional<std::string> RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  const NTSTATUS status =
      BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(count),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return std::nullopt;
  return bytes;
}

}  // namespace qvo
