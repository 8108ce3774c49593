#include "platform/terminal_key_bytes.hpp"

#include <algorithm>

namespace qvo {
namespace {

constexpr char kEscape = '\x1b';

bool IsSequenceFinal(char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The position after the sequence that starts at bytes[start] (an Escape followed by '[' or
// 'O'); the end of the read when the sequence is cut off.
size_t SkipSequence(std::string_view bytes, size_t start) {
  size_t next = start + 2;
  if (bytes[start + 1] == 'O') return std::min(next + 1, bytes.size());
  while (next < bytes.size() && !IsSequenceFinal(bytes[next])) ++next;  // parameters
  return std::min(next + 1, bytes.size());
}

bool StartsSequence(std::string_view bytes, size_t at) {
  return bytes[at] == kEscape && at + 1 < bytes.size() &&
         (bytes[at + 1] == '[' || bytes[at + 1] == 'O');
}

}  // namespace

TerminalKeyPresses ParseTerminalKeys(std::string_view bytes) {
  TerminalKeyPresses presses;
  for (size_t at = 0; at < bytes.size();) {
    if (StartsSequence(bytes, at)) {
      at = SkipSequence(bytes, at);
      continue;
    }
    const char byte = bytes[at++];
    if (byte == kEscape) presses.escape = true;
    if (byte >= '1' && byte <= '4') presses.buttons |= 1u << (byte - '1');
  }
  return presses;
}

}  // namespace qvo
