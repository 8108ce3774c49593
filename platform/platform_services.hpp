#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/keyboard.hpp"
#include "platform/process_list.hpp"
#include "platform/process_memory.hpp"

namespace qvo {

// The operating system's side of the applet, made once at start-up.
struct PlatformServices {
  std::unique_ptr<ProcessList> processes;
  std::unique_ptr<ProcessMemory> memory;
  std::unique_ptr<Keyboard> keyboard;
  SoftButtonKeys* softButtonKeys = nullptr;  // keys that stand in for soft buttons, if any
};

// CheckStartup's answer when the applet must not start and the user has been told why;
// the process then ends with exit code 0.
inline constexpr int kStartupDeclined = -1;

// 0 when the applet may start; kStartupDeclined or another exit code when it must not.
int CheckStartup();
// terminalKeys: whether keys typed in the applet's terminal count (not while the terminal
// belongs to a game the applet started).
PlatformServices MakePlatformServices(bool terminalKeys = true);

// A message for the user (standard error, or the system's log where there is none).
void TellUser(const std::string& message);
// What to do when a client's memory may not be read.
std::string AccessDeniedAdvice(int32_t pid);

}  // namespace qvo
