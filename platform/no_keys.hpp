#pragma once
#include "platform/keyboard.hpp"

namespace qvo {

// A keyboard that is never read: no key is ever down.
class NoKeys final : public Keyboard {
 public:
  bool PollKeyboard() override { return false; }
  bool IsKeyDown(int) const override { return false; }
};

}  // namespace qvo
