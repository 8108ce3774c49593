#include "platform/linux/original_environment_linux.hpp"

#include <sys/auxv.h>
#include <sys/uio.h>
#include <unistd.h>

#include <charconv>
#include <fstream>

#include "platform/platform_services.hpp"

extern char** environ;

namespace qvo {
namespace {

// Counted from field 3, the first after the name.
constexpr size_t kEnvStartIndex = 50 - 3;
constexpr size_t kEnvEndIndex = 51 - 3;
// Far above what execve accepts for arguments and environment together.
constexpr uint64_t kMaxBlock = 64ull << 20;

std::vector<std::string_view> FieldsAfterName(std::string_view line) {
  std::vector<std::string_view> fields;
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string_view::npos) return fields;
  size_t at = nameEnd + 1;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \n", start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string> EnvironCopy() {
  std::vector<std::string> copy;
  for (char** entry = environ; entry && *entry; ++entry) copy.emplace_back(*entry);
  return copy;
}

// Read as another process's memory would be, so that an unmapped range is an error, not a
// crash. Not through /proc/self/mem: a non-dumpable process (file capabilities make it so)
// may not open its own files there.
std::optional<std::string> ReadOwnMemory(const EnvironmentBounds& bounds) {
  std::string block(bounds.end - bounds.start, '\0');
  const iovec local{block.data(), block.size()};
  const iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(bounds.start)), block.size()};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (got != static_cast<ssize_t>(block.size())) return std::nullopt;
  return block;
}

}  // namespace

std::optional<EnvironmentBounds> EnvironmentBoundsOf(std::string_view statLine) {
  const std::vector<std::string_view> fields = FieldsAfterName(statLine);
  if (fields.size() <= kEnvEndIndex) return std::nullopt;
  const auto start = Number(fields[kEnvStartIndex]);
  const auto end = Number(fields[kEnvEndIndex]);
  if (!start || !end || *start == 0 || *end <= *start || *end - *start > kMaxBlock)
    return std::nullopt;
  return EnvironmentBounds{*start, *end};
}

std::vector<std::string> SplitEnvironment(std::string_view block) {
  std::vector<std::string> entries;
  size_t at = 0;
  while (at < block.size()) {
    const size_t end = std::min(block.find('\0', at), block.size());
    if (end > at) entries.emplace_back(block.substr(at, end - at));
    at = end + 1;
  }
  return entries;
}

std::optional<std::vector<std::string>> OriginalEnvironment() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto bounds = EnvironmentBoundsOf(line);
  if (!bounds) return std::nullopt;
  const auto block = ReadOwnMemory(*bounds);
  if (!block) return std::nullopt;
  return SplitEnvironment(*block);
}

// Outside secure mode `environ` is the environment as given; in it, the strings the C library
// dropped are read back, while this process itself keeps going without them.
std::vector<std::string> EnvironmentForCommand() {
  if (getauxval(AT_SECURE) == 0) return EnvironCopy();
  if (auto original = OriginalEnvironment()) return *original;
  TellUser(
      "cannot read back the environment the applet was started with: the game starts "
      "without the variables the C library's secure mode removed (LD_PRELOAD, "
      "LD_LIBRARY_PATH, TMPDIR and others)");
  return EnvironCopy();
}

}  // namespace qvo
