#pragma once
#include <array>
#include <optional>

namespace qvo::fontgen {

// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined.
inline constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code point a Windows-1252 byte stands for; nothing for control and undefined bytes.
constexpr std::optional<char32_t> Cp1252ToUnicode(int byte) {
  if (byte < 0x20 || byte == 0x7F || byte > 0xFF) return std::nullopt;
  if (byte < 0x80 || byte >= 0xA0) return static_cast<char32_t>(byte);
  const char32_t code = kCp1252High[static_cast<std::size_t>(byte - 0x80)];
  if (code == 0) return std::nullopt;
  return code;
}

// Bytes that are meant to draw nothing but still advance.
constexpr bool IsBlankByte(int byte) { return byte == 0x20 || byte == 0xA0; }

}  // namespace qvo::fontgen
