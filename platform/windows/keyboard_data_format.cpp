#include "platform/windows/keyboard_data_format.hpp"

#include <array>

namespace qvo {
namespace {

constexpr DWORD kKeyCount = 256;

// Key n is an optional button whose state lands in byte n.
std::array<DIOBJECTDATAFORMAT, kKeyCount> MakeKeyObjects() {
  std::array<DIOBJECTDATAFORMAT, kKeyCount> keys{};
  for (DWORD key = 0; key < kKeyCount; ++key) {
    keys[key].pguid = &GUID_Key;
    keys[key].dwOfs = key;
    keys[key].dwType = DIDFT_BUTTON | DIDFT_OPTIONAL | DIDFT_MAKEINSTANCE(key);
    keys[key].dwFlags = 0;
  }
  return keys;
}

}  // namespace

const DIDATAFORMAT& KeyboardStateFormat() {
  static std::array<DIOBJECTDATAFORMAT, kKeyCount> keys = MakeKeyObjects();
  static const DIDATAFORMAT format{
      sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, kKeyCount, kKeyCount,
      keys.data()};
  return format;
}

}  // namespace qvo
