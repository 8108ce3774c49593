/*
 * Builds command lines that run Windows programs through one Wine loader and hands them to
 * RunCommand or ChildProcess. The prefix is on none of these lines: children inherit it from this
 * process's environment, so UseEnvironment or Prepare must come before RunProgram, Start and the
 * wineserver calls. With several sessions in one process, the last one to set the environment
 * decides the prefix for all.
 */
#include "tests/windows/support/wine_session.hpp"

#include <stdlib.h>

#include <algorithm>

namespace qvo::wine {

// Expects an absolute path: "/tmp/a.reg" becomes "Z:\tmp\a.reg".
std::string WinPath(const std::string& path) {
  std::string windows = path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return "Z:" + windows;
}

WineSession::WineSession(std::string loader, bool win32, std::string prefix)
    : loader_(std::move(loader)), win32_(win32), prefix_(std::move(prefix)) {}

void WineSession::UseEnvironment() const {
  setenv("WINEPREFIX", prefix_.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  if (win32_) {
    setenv("WINEARCH", "win32", 1);
  } else {
    // Clears what an earlier win32 session in the same process may have set.
    unsetenv("WINEARCH");
  }
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

RunResult WineSession::ProbeLoader() const {
  return RunCommand({QVO_SOURCE_DIR "/tests/windows/probe-32bit.sh", loader_}, 120s, true);
}

std::optional<std::string> WineSession::Prepare() const {
  UseEnvironment();
  // The word "bash" after the script fills $0, so the prefix script's path is $1. Whatever die
  // prints to standard error is merged into the output and so reaches the returned error text.
  const std::string script = "die() { echo \"$*\" >&2; exit 1; }; source \"$1\" && prepare_prefix";
  // A guard against a hang only: the script has its own limits, and under software emulation a
  // first wineboot took minutes.
  const RunResult made = RunCommand(
      {"/usr/bin/env", "WINE=" + loader_, std::string("WINESERVER=") + kWineServer, "/bin/bash",
       "-c", script, "bash", QVO_SOURCE_DIR "/tests/windows/support/wine-prefix.sh"},
      900s, true);
  if (made.code != 0) return "cannot make the Wine prefix in " + prefix_ + ": " + made.output;
  return {};
}

std::vector<std::string> WineSession::Command(const std::vector<std::string>& environment,
                                              const std::string& program,
                                              const std::vector<std::string>& arguments) const {
  // env reads VAR=value words up to the first word without "=", so the entries must stand before
  // the loader.
  std::vector<std::string> line{"/usr/bin/env"};
  line.insert(line.end(), environment.begin(), environment.end());
  line.push_back(loader_);
  line.push_back(program);
  line.insert(line.end(), arguments.begin(), arguments.end());
  return line;
}

RunResult WineSession::RunProgram(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds timeout,
                                  const std::vector<std::string>& environment) const {
  return RunCommand(Command(environment, program, arguments), timeout);
}

std::unique_ptr<e2e::ChildProcess> WineSession::Start(
    const std::string& program, const std::vector<std::string>& arguments) const {
  return std::make_unique<e2e::ChildProcess>(Command({}, program, arguments));
}

void WineSession::KillServer() const { RunCommand({kWineServer, "-k"}, 20s); }

void WineSession::WaitForServer() const {
  // A wait that hits the 20 s limit returns 124, and the server is then killed.
  if (RunCommand({kWineServer, "-w"}, 20s).code != 0) KillServer();
}

}  // namespace qvo::wine
