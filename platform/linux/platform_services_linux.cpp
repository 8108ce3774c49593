/*
 * Puts together the Linux process list, memory access and key source that make up
 * PlatformServices, and words what the user is told about them. Both advice functions ask
 * PtraceCapabilityHeld first, because the reason for a refusal, and so the useful advice, differs
 * with the capability.
 */
#include <cstdio>

#include "platform/linux/open_file_limit_linux.hpp"
#include "platform/linux/process_list_linux.hpp"
#include "platform/linux/process_memory_linux.hpp"
#include "platform/linux/ptrace_capability_linux.hpp"
#include "platform/linux/terminal_keys_linux.hpp"
#include "platform/no_keys.hpp"
#include "platform/platform_services.hpp"

namespace qvo {

namespace {

// With the capability the applet holds to what its user could read without it.
std::string CapabilityRule() {
  return "with cap_sys_ptrace the applet reads only processes whose user and group ids are "
         "all its own, that are dumpable and that hold no capability, as the kernel would let "
         "its user without it (a set-user-id or set-group-id program is not)";
}

}  // namespace

Result<PlatformServices> StartPlatform(bool terminalKeys, size_t descriptorsOthersHold) {
  PlatformServices services;
  // The limit is raised before the list exists, since the result is the number of name files the
  // list may keep open.
  services.processes =
      std::make_unique<LinuxProcessList>(RaiseOpenFileLimit(descriptorsOthersHold));
  services.memory = std::make_unique<LinuxProcessMemory>();
  if (!terminalKeys) {
    services.keyboard = std::make_unique<NoKeys>();
    return services;
  }
  auto keys = std::make_unique<TerminalKeys>();
  // A borrowed pointer, taken before the move leaves keys empty. The object belongs to
  // services.keyboard, so softButtonKeys is valid only as long as that keyboard lives.
  services.softButtonKeys = keys.get();
  services.keyboard = std::move(keys);
  return services;
}

void TellUser(const std::string& message) {
  // The message is an argument and not the format, so a percent sign in it, as in %command%, is
  // printed as it stands.
  std::fprintf(stderr, "qvo-lcd: %s\n", message.c_str());
  std::fflush(stderr);
}

std::string AccessDeniedAdvice(int32_t pid) {
  // With the capability held, the applet's own rule is the limit, so the text states that rule and
  // suggests no setcap.
  if (PtraceCapabilityHeld()) {
    return "may not read the memory of game client " + std::to_string(pid) + ": " +
           CapabilityRule() + "; the page keeps its last values.";
  }
  return "may not read the memory of game client " + std::to_string(pid) +
         " (the kernel's ptrace rules forbid it); the page keeps its last values. "
         "Fix: start the game through the applet (qvo-lcd -- COMMAND, e.g. Steam's launch "
         "options: qvo-lcd -- %command%), or sudo setcap cap_sys_ptrace=ep $(command -v qvo-lcd) "
         "for clients of the applet's own user (see README, 'Linux permissions').";
}

// Found, but the kernel's rules forbid reading it: left out of the clients.
std::string UnreadableClientAdvice(int32_t pid) {
  if (PtraceCapabilityHeld()) {
    return "may not read the memory of process " + std::to_string(pid) +
           ", which is named like the game client: " + CapabilityRule() + ". It is not shown.";
  }
  return "may not read the memory of process " + std::to_string(pid) +
         ", which is named like the game client (another user's process, or the kernel's "
         "ptrace rules forbid it): it is not shown. If it is your game, start it through the "
         "applet (qvo-lcd -- COMMAND, e.g. Steam's launch options: qvo-lcd -- %command%), or "
         "sudo setcap cap_sys_ptrace=ep $(command -v qvo-lcd) for clients of the applet's own "
         "user (see README, 'Linux permissions').";
}

}  // namespace qvo
