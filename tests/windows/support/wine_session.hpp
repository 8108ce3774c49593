#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/child_process.hpp"
#include "tests/windows/support/run_command.hpp"

namespace qvo::wine {

inline constexpr char kWine64[] = "/usr/lib/wine/wine64";
inline constexpr char kWine32[] = "/usr/lib/wine/wine";
inline constexpr char kWineServer[] = "/usr/lib/wine/wineserver";

// "Z:\path\to\file": a Linux path as Wine's programs see it.
std::string WinPath(const std::string& path);

// One Wine loader (wine64, or wine for a WINEARCH=win32 prefix) with a prefix of its own. The
// one way the wine tests make a prefix and start Windows programs in it.
class WineSession {
 public:
  WineSession(std::string loader, bool win32, std::string prefix);

  bool Is32() const { return win32_; }
  const std::string& Prefix() const { return prefix_; }

  // Sets this process's environment for the prefix, which every program started after it
  // inherits. No display: Wine draws nothing on the user's screen (the LCD window's cases
  // set DISPLAY to their own virtual one).
  void UseEnvironment() const;
  // Whether this kernel runs the loader (tests/windows/probe-32bit.sh): code 0 it does, 77
  // the kernel refuses 32-bit programs, anything else a broken loader; the probe's words.
  RunResult ProbeLoader() const;
  // UseEnvironment, then the prefix made once (support/wine-prefix.sh) and kept for later
  // runs. An error text on failure.
  std::optional<std::string> Prepare() const;

  // The command line that runs a Windows program (ENV: VAR=value entries).
  std::vector<std::string> Command(const std::vector<std::string>& environment,
                                   const std::string& program,
                                   const std::vector<std::string>& arguments) const;
  RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds timeout,
                       const std::vector<std::string>& environment = {}) const;
  std::unique_ptr<e2e::ChildProcess> Start(const std::string& program,
                                           const std::vector<std::string>& arguments) const;

  void KillServer() const;
  void WaitForServer() const;
  std::string Server() const { return kWineServer; }

 private:
  std::string loader_;
  bool win32_;
  std::string prefix_;
};

}  // namespace qvo::wine
