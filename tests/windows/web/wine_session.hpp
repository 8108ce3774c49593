#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::winetest {

// One Windows build under Wine: its loader, a prefix of its own in WORK and the programs of
// the build (the applet, the fake client, the HTTP probe).
struct WineBuild {
  std::string loader;     // /usr/lib/wine/wine64 or /usr/lib/wine/wine
  bool win32 = false;     // a WINEARCH=win32 prefix
  std::string buildDir;   // the mingw build folder
  std::string workDir;    // the prefix and the probe's files
  std::string sourceDir;  // the checkout (tests/windows/wine-prefix.sh)
};

// What one request through the Windows HTTP probe brought back.
struct ProbeResult {
  int exitCode = -1;     // 0: the server closed the connection; 3: the time limit
  std::string response;  // status line, headers and body as received
};

class WineSession {
 public:
  explicit WineSession(WineBuild build);
  ~WineSession();

  enum class Readiness { kReady, kCannotRun, kFailed };
  // Makes the prefix once (the shared wine-prefix.sh). kCannotRun, with the reason, when this
  // machine cannot run the build's loader at all (a kernel without 32-bit support).
  Readiness Prepare(std::string& why);
  // A Windows program of the build, run through Wine. Prepare sets this process's
  // environment for the prefix, which every program started after inherits.
  std::unique_ptr<e2e::ChildProcess> Start(const std::vector<std::string>& programAndArgs) const;
  std::string BuildFile(const std::string& relative) const;
  // One request from a Windows process on 127.0.0.1:port; see http_probe.c.
  ProbeResult Request(uint16_t port, const std::string& method, const std::string& path,
                      const std::vector<std::string>& headers = {}, int seconds = 20) const;
  // A request left running, its response appended to `file` as it comes.
  std::unique_ptr<e2e::ChildProcess> StartRequest(uint16_t port, const std::string& path,
                                                  const std::string& file, int seconds) const;
  // Closes the applet's windows as a user would (taskkill without /F).
  bool CloseApplet() const;
  const std::string& WorkDir() const { return build_.workDir; }

 private:
  WineBuild build_;
};

// A fake client with its values, started under Wine; "ready" read.
std::unique_ptr<e2e::ChildProcess> StartWineClient(const WineSession& wine,
                                                   const std::vector<std::string>& values);

// The frame a PNG of the web view shows (lit = 255), nothing when it is not a 160x43 PNG.
std::optional<e2e::LcdFrame> DecodeFramePng(const std::string& png);
// The frame of one "data:" event (860 bytes, one bit a pixel, 1 = lit).
e2e::LcdFrame UnpackEventFrame(const std::string& packed);

std::string ReadFile(const std::string& path);

}  // namespace qvo::winetest
