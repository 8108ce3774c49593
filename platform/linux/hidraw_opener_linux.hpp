#pragma once
#include <string>

#include "platform/result.hpp"

namespace qvo {

// Starts the helper process through which OpenHidrawLcd opens the LCD keyboard's node from
// then on: the applet itself may open no file for writing once confined, and a keyboard
// plugged in again has a new node. The helper (qvo-lcd-hidraw) keeps no capability, answers
// only "open the LCD's node" with the node found by OpenHidrawLcd's rules for namedNode, and
// under Landlock may write no file outside /dev nor touch another process. It ends with the
// applet. Called before the confinement and before any thread starts.
Status StartHidrawOpener(const std::string& namedNode);

}  // namespace qvo
