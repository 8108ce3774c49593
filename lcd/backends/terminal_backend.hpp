#pragma once
#include "lcd/backends/lcd_backend.hpp"
#include "platform/keyboard.hpp"

namespace qvo {

// A live preview in the applet's own terminal, redrawn in place; keys 1-4 are the soft
// buttons. It serves only when standard output is a terminal, which the caller tells.
class TerminalBackend final : public LcdBackend {
 public:
  TerminalBackend(SoftButtonKeys& keys, bool outputIsTerminal)
      : keys_(keys), outputIsTerminal_(outputIsTerminal) {}
  uint32_t Start() override;
  void Stop() override;
  uint32_t OpenScreen(std::string_view appName) override;
  void CloseScreen() override;
  uint32_t ShowFrame(const LcdBitmap& bitmap) override;
  uint32_t BringToFront() override { return 0; }
  uint32_t ReadButtons(uint32_t& buttons) override;

 private:
  SoftButtonKeys& keys_;
  bool outputIsTerminal_;
  std::string title_;
};

}  // namespace qvo
