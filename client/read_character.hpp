#pragma once
#include <cstdint>

#include "client/character_stats.hpp"
#include "platform/process_memory.hpp"

namespace qvo {

struct ReadOutcome {
  bool opened = false;                     // the process could be opened and read
  MemoryError error = MemoryError::kNone;  // why it could not
};

// Reads the shown character of a V1.158 client into stats: two gathered reads when everything
// is readable, else one read per field and per name byte. A process that cannot be opened leaves
// stats untouched, as does one whose first read finds it gone or forbidden; a field whose read
// fails keeps its value.
ReadOutcome ReadCharacter(ProcessMemory& memory, int32_t pid, CharacterStats& stats);

}  // namespace qvo
