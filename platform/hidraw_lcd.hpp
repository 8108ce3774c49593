#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/lcd_keyboard.hpp"
#include "platform/result.hpp"

namespace qvo {

// The hidraw node of an LCD keyboard that the kernel's own driver serves, open for the LCD's
// output report and the key reports. Error codes are the system's error numbers: ENODEV or
// EIO when the keyboard went away.
class HidrawLcdNode {
 public:
  virtual ~HidrawLcdNode() = default;
  virtual LcdKeyboardModel Model() const = 0;
  virtual const std::string& Path() const = 0;
  // One output report, whole.
  virtual Status Write(std::span<const uint8_t> report) = 0;
  // One input report if one waits, without waiting: its size, 0 when none waits.
  virtual Result<size_t> ReadInput(std::span<uint8_t> into) = 0;
};

// Opens the LCD keyboard's node: the one named (namedNode not empty), which must be such a
// keyboard's, or the first found. A node of any other device is never opened for writing, and
// a named path is not followed through a symbolic link. ENOENT: no LCD keyboard is there;
// EACCES: the user may not open it (the message names the node).
Result<std::unique_ptr<HidrawLcdNode>> OpenHidrawLcd(const std::string& namedNode);

}  // namespace qvo
