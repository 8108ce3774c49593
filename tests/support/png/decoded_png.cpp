/*
 * Decodes a PNG held in memory with libspng into its header fields and one grey byte a pixel,
 * returning nothing as soon as a step fails.
 */
#include "tests/support/png/decoded_png.hpp"

#include <spng.h>

#include <memory>

namespace qvo::test {

std::optional<DecodedPng> DecodePng(std::string_view png) {
  // The deleter frees the context on every return below, the early ones included.
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  if (!context || spng_set_png_buffer(context.get(), png.data(), png.size()) != 0) return {};
  spng_ihdr header{};
  size_t size = 0;
  // The decoded size is asked before decoding because the buffer must already have that length
  // when the pixels are written.
  if (spng_get_ihdr(context.get(), &header) != 0 ||
      spng_decoded_image_size(context.get(), SPNG_FMT_G8, &size) != 0) {
    return {};
  }
  DecodedPng decoded{header.width, header.height, header.bit_depth, header.color_type, {}};
  decoded.grey.resize(size);
  if (spng_decode_image(context.get(), decoded.grey.data(), size, SPNG_FMT_G8, 0) != 0) return {};
  return decoded;
}

std::optional<DecodedPng> DecodePng(const std::vector<uint8_t>& png) {
  return DecodePng(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

}  // namespace qvo::test
