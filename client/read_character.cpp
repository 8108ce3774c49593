#include "client/read_character.hpp"

#include "client/client_layout.hpp"

namespace qvo {
namespace {

using namespace layout_v1158;

// Reads a little-endian unsigned field of 1, 2 or 4 bytes into the low bytes of target.
template <typename Field>
void ReadField(ProcessMemory& memory, uint64_t address, int32_t& target) {
  Field value{};
  if (memory.Read(address, &value, sizeof value) != MemoryError::kNone) return;
  target = static_cast<int32_t>(value);
}

void ReadFields(ProcessMemory& memory, uint32_t object, CharacterStats& stats) {
  const uint64_t base = object;
  ReadField<uint32_t>(memory, base + kExp, stats.exp);
  ReadField<uint8_t>(memory, base + kLevel, stats.level);
  ReadField<uint16_t>(memory, base + kHp, stats.hp);
  ReadField<uint16_t>(memory, base + kHpMax, stats.hpMax);
  ReadField<uint16_t>(memory, base + kMp, stats.mp);
  ReadField<uint16_t>(memory, base + kMpMax, stats.mpMax);
  ReadField<uint16_t>(memory, base + kSkillPoints, stats.skillPoints);
  ReadField<uint16_t>(memory, base + kStrength, stats.strength);
  ReadField<uint16_t>(memory, base + kIntelligence, stats.intelligence);
}

// Zero bytes are left out, not taken as the end; an unreadable byte repeats the one before.
void ReadName(ProcessMemory& memory, std::string& name) {
  name.clear();
  char byte = 0;
  for (uint32_t i = 0; i < kNameBytes; ++i) {
    char next = 0;
    if (memory.Read(kName + i, &next, 1) == MemoryError::kNone) byte = next;
    if (byte != 0) name.push_back(byte);
  }
}

}  // namespace

ReadOutcome ReadCharacter(ProcessMemory& memory, int32_t pid, CharacterStats& stats) {
  const MemoryError opened = memory.Open(pid);
  if (opened != MemoryError::kNone) return {false, opened};
  uint32_t object = 0;
  if (memory.Read(kCharacterPointer, &object, sizeof object) != MemoryError::kNone) object = 0;
  ReadFields(memory, object, stats);
  ReadName(memory, stats.name);
  memory.Close();
  return {true, MemoryError::kNone};
}

}  // namespace qvo
