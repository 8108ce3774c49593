#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/keyboard.hpp"
#include "platform/process_list.hpp"
#include "platform/process_memory.hpp"
#include "platform/result.hpp"

namespace qvo {

// The operating system's side of the applet, made once at start-up.
struct PlatformServices {
  std::unique_ptr<ProcessList> processes;
  std::unique_ptr<ProcessMemory> memory;
  std::unique_ptr<Keyboard> keyboard;
  SoftButtonKeys* softButtonKeys = nullptr;  // keys that stand in for soft buttons, if any
};

// Starts the operating system's side, with what it changes for the whole process (on Linux
// the open-file limit, raised for the process list); terminalKeys: whether keys typed in the
// applet's terminal count (not while the terminal belongs to a game the applet started);
// descriptorsOthersHold: how many descriptors the rest of the applet (the web view) may
// hold at once, kept free for it. A failure means the applet must not start: the user has
// been told why, and its code is the exit code to end with.
Result<PlatformServices> StartPlatform(bool terminalKeys = true, size_t descriptorsOthersHold = 0);

// A message for the user (standard error, or the system's log where there is none).
void TellUser(const std::string& message);
// What to do when a client's memory may not be read.
std::string AccessDeniedAdvice(int32_t pid);
// The same for a process named like the client that may not be read, and so is left out.
std::string UnreadableClientAdvice(int32_t pid);

}  // namespace qvo
