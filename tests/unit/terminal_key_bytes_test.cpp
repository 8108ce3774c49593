#include "platform/terminal_key_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qvo {
namespace {

using namespace std::string_literals;

struct KeyBytesCase {
  std::string bytes;
  bool escape;
  uint32_t buttons;
};

TEST(ParseTerminalKeys, TellsTheEscapeKeyFromTheSequencesOfOtherKeys) {
  const KeyBytesCase cases[] = {
      {"\x1b", true, 0},
      {"\x1b\x1b", true, 0},  // Escape pressed twice within one read
      {"\x1b"
       "1",
       true, 0b0001},  // Escape, then key 1
      {"2\x1b", true, 0b0010},
      {"\x1b[A", false, 0},               // cursor up
      {"\x1b[1;5C", false, 0},            // Ctrl+cursor right: its digits are no keys
      {"\x1b[15~", false, 0},             // F5
      {"\x1bOP", false, 0},               // F1
      {"\x1b[A3\x1b[B4", false, 0b1100},  // keys between two sequences
      {"\x1b[1", false, 0},               // a sequence cut off by the read
      {"\x1b[A\x1b", true, 0},
      {"12345", false, 0b1111},
      {"", false, 0},
  };
  for (const KeyBytesCase& c : cases) {
    const TerminalKeyPresses presses = ParseTerminalKeys(c.bytes);
    EXPECT_EQ(presses.escape, c.escape) << testing::PrintToString(c.bytes);
    EXPECT_EQ(presses.buttons, c.buttons) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace qvo
