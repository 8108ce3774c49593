#pragma once

namespace qvo {

// Starts Windows sockets once per process and says whether they run; never undone, as the
// applet talks to the LCD manager and may serve the web view until it ends.
bool StartWinsock();

}  // namespace qvo
