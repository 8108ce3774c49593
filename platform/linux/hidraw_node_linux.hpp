#pragma once
#include <memory>
#include <string>

#include "platform/hidraw_lcd.hpp"

namespace qvo {

// The node of an open descriptor (taken over; closed with the node).
std::unique_ptr<HidrawLcdNode> HidrawNodeOfDescriptor(int fd, LcdKeyboardModel model,
                                                      std::string path);

// Finds and opens the LCD keyboard's node in this process (OpenHidrawLcd's rules).
Result<std::unique_ptr<HidrawLcdNode>> OpenHidrawLcdHere(const std::string& namedNode);

// The descriptor of a node from OpenHidrawLcdHere, to hand to another process.
int DescriptorOf(const HidrawLcdNode& node);

}  // namespace qvo
