#include "client/read_character.hpp"

#include <array>

#include "client/client_layout.hpp"

namespace qvo {
namespace {

using namespace layout_v1158;

struct Field {
  uint32_t offset;
  uint32_t width;  // 1, 2 or 4 bytes, little-endian
  int32_t CharacterStats::*target;
};

// In the order they are read one by one.
constexpr std::array<Field, 9> kFields{{
    {kExp, 4, &CharacterStats::exp},
    {kLevel, 1, &CharacterStats::level},
    {kHp, 2, &CharacterStats::hp},
    {kHpMax, 2, &CharacterStats::hpMax},
    {kMp, 2, &CharacterStats::mp},
    {kMpMax, 2, &CharacterStats::mpMax},
    {kSkillPoints, 2, &CharacterStats::skillPoints},
    {kStrength, 2, &CharacterStats::strength},
    {kIntelligence, 2, &CharacterStats::intelligence},
}};

using FieldBytes = std::array<uint8_t, 4>;

// A field of fewer than four bytes fills the low bytes; exp keeps all four, signed.
int32_t LittleEndian(const FieldBytes& bytes, uint32_t width) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= uint32_t{bytes[i]} << (8 * i);
  return static_cast<int32_t>(value);
}

void ReadFieldsOneByOne(ProcessMemory& memory, uint32_t object, CharacterStats& stats) {
  for (const Field& field : kFields) {
    FieldBytes bytes{};
    if (memory.Read(uint64_t{object} + field.offset, bytes.data(), field.width) ==
        MemoryError::kNone) {
      stats.*field.target = LittleEndian(bytes, field.width);
    }
  }
}

// All nine in one call, or none of them changed.
bool ReadFieldsGathered(ProcessMemory& memory, uint32_t object, CharacterStats& stats) {
  std::array<FieldBytes, kFields.size()> bytes{};
  std::array<MemoryPiece, kFields.size()> pieces{};
  for (size_t i = 0; i < kFields.size(); ++i) {
    pieces[i] = {uint64_t{object} + kFields[i].offset, bytes[i].data(), kFields[i].width};
  }
  if (memory.ReadAll(pieces) != MemoryError::kNone) return false;
  for (size_t i = 0; i < kFields.size(); ++i) {
    stats.*kFields[i].target = LittleEndian(bytes[i], kFields[i].width);
  }
  return true;
}

// Zero bytes are left out, not taken as the end; an unreadable byte repeats the one before.
void ReadNameOneByOne(ProcessMemory& memory, std::string& name) {
  name.clear();
  char byte = 0;
  for (uint32_t i = 0; i < kNameBytes; ++i) {
    char next = 0;
    if (memory.Read(kName + i, &next, 1) == MemoryError::kNone) byte = next;
    if (byte != 0) name.push_back(byte);
  }
}

void NameFromBytes(const std::array<char, kNameBytes>& bytes, std::string& name) {
  name.clear();
  for (const char byte : bytes) {
    if (byte != 0) name.push_back(byte);
  }
}

// The pointer, the fields at it and the name byte by byte, each read on its own: what a
// failed read leaves in place depends on which read failed.
void ReadOneByOne(ProcessMemory& memory, CharacterStats& stats) {
  uint32_t object = 0;
  if (memory.Read(kCharacterPointer, &object, sizeof object) != MemoryError::kNone) object = 0;
  ReadFieldsOneByOne(memory, object, stats);
  ReadNameOneByOne(memory, stats.name);
}

bool RefusesReading(MemoryError error) {
  return error == MemoryError::kAccessDenied || error == MemoryError::kNoProcess;
}

// When every read would succeed, two gathered reads give the same values as the 31 single
// ones: the pointer with the name, then the fields. Anything short falls back to single reads,
// unless the first read found the process gone or not to be read: then nothing changes.
MemoryError ReadGathered(ProcessMemory& memory, CharacterStats& stats) {
  FieldBytes pointer{};
  std::array<char, kNameBytes> name{};
  const std::array<MemoryPiece, 2> first{
      {{kCharacterPointer, pointer.data(), pointer.size()}, {kName, name.data(), name.size()}}};
  const MemoryError error = memory.ReadAll(first);
  if (RefusesReading(error)) return error;
  if (error != MemoryError::kNone) {
    ReadOneByOne(memory, stats);
    return MemoryError::kNone;
  }
  const auto object = static_cast<uint32_t>(LittleEndian(pointer, 4));
  if (!ReadFieldsGathered(memory, object, stats)) ReadFieldsOneByOne(memory, object, stats);
  NameFromBytes(name, stats.name);
  return MemoryError::kNone;
}

}  // namespace

ReadOutcome ReadCharacter(ProcessMemory& memory, int32_t pid, CharacterStats& stats) {
  const MemoryError opened = memory.Open(pid);
  if (opened != MemoryError::kNone) return {false, opened};
  const MemoryError refused = ReadGathered(memory, stats);
  memory.Close();
  return {refused == MemoryError::kNone, refused};
}

}  // namespace qvo
