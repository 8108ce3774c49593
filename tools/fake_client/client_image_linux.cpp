#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/client_layout.hpp"
#include "tools/fake_client/client_image.hpp"

namespace qvo::fake {
namespace {

constexpr uintptr_t kClientPage = 0x00CF1000;
constexpr size_t kClientPageBytes = 0x2000;
constexpr uintptr_t kCharacterPage = 0x00D10000;
constexpr size_t kCharacterPageBytes = 0x1000;

void* MapAt(uintptr_t address, size_t bytes, std::string& error) {
  void* mapped = mmap(reinterpret_cast<void*>(address), bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped == MAP_FAILED || mapped != reinterpret_cast<void*>(address)) {
    error = std::string("cannot map the client addresses: ") + std::strerror(errno);
    return nullptr;
  }
  return mapped;
}

}  // namespace

ClientImage ClaimClientImage(std::string& error) {
  auto* page = static_cast<uint8_t*>(MapAt(kClientPage, kClientPageBytes, error));
  auto* character = static_cast<uint8_t*>(MapAt(kCharacterPage, kCharacterPageBytes, error));
  if (!page || !character) return {};
  ClientImage image;
  image.name = page + (layout_v1158::kName - kClientPage);
  image.characterPointer =
      reinterpret_cast<uint32_t*>(page + (layout_v1158::kCharacterPointer - kClientPage));
  image.character = character;
  image.characterAddress = static_cast<uint32_t>(kCharacterPage);
  return image;
}

void AllowReaders() { prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0); }

void RunInstead(const std::string& commandLine) {
  std::vector<std::string> words;
  std::istringstream split(commandLine);
  for (std::string word; split >> word;) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (!words.empty()) execv(argv[0], argv.data());
}

bool ForbidDumps() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace qvo::fake
