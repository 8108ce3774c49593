#include <cstddef>
#include <cstdint>

#include "client/client_layout.hpp"
#include "tools/fake_client/client_image.hpp"

namespace qvo::fake {
namespace {

// Linked at image base 0x400000 without a dynamic base, the program's data lies at low,
// fixed addresses: a 16 MiB array then spans the client addresses. (Wine reserves the
// range for VirtualAlloc, so the array is the way to own them.)
constexpr size_t kImageBytes = 16u << 20;
constexpr uint32_t kCharacterAddress = 0x00D10000;
alignas(4096) uint8_t clientImage[kImageBytes];

uint8_t* At(uint32_t address) {
  const auto base = reinterpret_cast<uintptr_t>(clientImage);
  if (address < base || address - base >= kImageBytes) return nullptr;
  return clientImage + (address - base);
}

}  // namespace

ClientImage ClaimClientImage(std::string& error) {
  uint8_t* const name = At(layout_v1158::kName);
  uint8_t* const pointer = At(layout_v1158::kCharacterPointer);
  uint8_t* const character = At(kCharacterAddress);
  if (!name || !pointer || !character || !At(kCharacterAddress + layout_v1158::kSkillPoints + 1)) {
    error =
        "the client addresses are not inside this program's data (was it linked at image "
        "base 0x400000 without a dynamic base?)";
    return {};
  }
  ClientImage image;
  image.name = name;
  image.characterPointer = reinterpret_cast<uint32_t*>(pointer);
  image.character = character;
  image.characterAddress = kCharacterAddress;
  return image;
}

// Windows lets any process of the same user read this one's memory already.
void AllowReaders() {}

// Windows has no dumpable flag.
void RunInstead(const std::string&) {}

bool ForbidDumps() { return false; }

}  // namespace qvo::fake
