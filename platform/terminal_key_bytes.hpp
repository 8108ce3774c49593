#pragma once
#include <cstdint>
#include <string_view>

namespace qvo {

struct TerminalKeyPresses {
  bool escape = false;
  uint32_t buttons = 0;  // bit 0 = key 1
};

// What the bytes of one read from a terminal mean. A cursor or function key arrives as Escape
// followed by '[' or 'O' and the rest of its sequence, which is skipped whole; Escape followed
// by anything else (a second Escape, a digit) or by nothing is the Escape key itself.
TerminalKeyPresses ParseTerminalKeys(std::string_view bytes);

}  // namespace qvo
