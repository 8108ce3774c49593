#include "lcd/backends/file_backend.hpp"

namespace qvo {
namespace {

constexpr uint32_t kWriteFault = 29;  // ERROR_WRITE_FAULT

}  // namespace

std::string FrameAsPgm(const LcdBitmap& bitmap) {
  std::string pgm = "P5\n160 43\n255\n";
  pgm.reserve(pgm.size() + bitmap.pixels.size());
  for (const uint8_t byte : bitmap.pixels) pgm.push_back(static_cast<char>(255 - byte));
  return pgm;
}

// An unchanged frame is told by its LCD bytes, before any formatting.
uint32_t FileBackend::ShowFrame(const LcdBitmap& bitmap) {
  if (lastWritten_ && lastWritten_->pixels == bitmap.pixels) return 0;
  const Status written = replace_(path_, FrameAsPgm(bitmap));
  if (!written.ok()) {
    if (!failing_) {
      Tell("cannot write the LCD frame to " + path_ + ": " + written.error().message +
           "; trying again every pass");
    }
    failing_ = true;
    return kWriteFault;
  }
  if (failing_) Tell("writes the LCD frame to " + path_ + " again");
  failing_ = false;
  lastWritten_ = bitmap;
  return 0;
}

uint32_t FileBackend::ReadButtons(uint32_t& buttons) {
  buttons = 0;
  return 0;
}

void FileBackend::Tell(const std::string& message) const {
  if (tellUser_) tellUser_(message);
}

}  // namespace qvo
