#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qvo::test {

// A PNG as the web view serves it, read back: its header and one grey byte a pixel
// (0 black, 255 white).
struct DecodedPng {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colorType = 0;
  std::vector<uint8_t> grey;
};

// Nothing when the bytes are no PNG or its pixels cannot be decoded.
std::optional<DecodedPng> DecodePng(std::string_view png);
std::optional<DecodedPng> DecodePng(const std::vector<uint8_t>& png);

}  // namespace qvo::test
