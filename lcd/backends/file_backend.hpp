#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lcd/backends/lcd_backend.hpp"
#include "platform/replace_file.hpp"

namespace qvo {

// Each frame replaces a binary PGM file (160x43, grey = 255 - LCD byte: dark text on white),
// written to a new file beside it and renamed, so a reader never sees half a frame. A frame
// equal to the one written last is not written again: most passes change nothing, and the
// applet runs for days. A failing write is tried again every pass and told once, and once
// more when writing works again.
class FileBackend final : public LcdBackend {
 public:
  using FileReplacer = std::function<Status(const std::string& path, std::string_view bytes)>;
  using Teller = std::function<void(const std::string&)>;

  explicit FileBackend(std::string path, Teller tellUser = {},
                       FileReplacer replace = ReplaceFileAtomically)
      : path_(std::move(path)), tellUser_(std::move(tellUser)), replace_(std::move(replace)) {}
  uint32_t Start() override { return 0; }
  void Stop() override {}
  uint32_t OpenScreen(std::string_view) override { return 0; }
  void CloseScreen() override {}
  uint32_t ShowFrame(const LcdBitmap& bitmap) override;
  uint32_t BringToFront() override { return 0; }
  uint32_t ReadButtons(uint32_t& buttons) override;

 private:
  void Tell(const std::string& message) const;

  std::string path_;
  Teller tellUser_;
  FileReplacer replace_;
  std::optional<LcdBitmap> lastWritten_;
  bool failing_ = false;
};

// The PGM file a frame is saved as.
std::string FrameAsPgm(const LcdBitmap& bitmap);

}  // namespace qvo
