#pragma once
#include <memory>

#include "app/command_line.hpp"
#include "lcd/sdk/lcd_backend.hpp"
#include "platform/keyboard.hpp"

namespace qvo {

// False for a --lcd choice this operating system has no backend for.
bool ServesLcdChoice(LcdChoice choice);

// The backend a command-line choice names; auto picks the LCD manager that answers (on
// Linux: else the terminal preview when standard output is a terminal). Nothing for a choice
// ServesLcdChoice refuses.
std::unique_ptr<LcdBackend> MakeLcdBackend(const Options& options, SoftButtonKeys* keys);

}  // namespace qvo
