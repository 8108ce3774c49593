#pragma once
#include <string>
#include <string_view>

namespace qvo {

// Windows-1252 text (a character's name as the client holds it) as UTF-8. The five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 code points of the
// same number, as Windows' own conversion does: every byte stays one character, and no name
// turns into another.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace qvo
