#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/lcd_frames.hpp"
#include "tests/windows/support/wine_session.hpp"

namespace qvo::wine {

// What one request through the Windows HTTP probe brought back.
struct ProbeResult {
  int exitCode = -1;     // 0: the server closed the connection; 3: the time limit
  std::string response;  // status line, headers and body as received
};

// One Windows build under Wine, in a prefix of its own in WORK-DIR/prefix: its applet, fake
// client and HTTP probe.
class WineWebBuild : public WineSession {
 public:
  WineWebBuild(const std::string& loader, std::string buildDir, std::string workDir);
  ~WineWebBuild();

  std::string BuildFile(const std::string& relative) const;
  // One request from a Windows process on 127.0.0.1:port; see http_probe.c.
  ProbeResult Request(uint16_t port, const std::string& method, const std::string& path,
                      const std::vector<std::string>& headers = {}, int seconds = 20) const;
  // A request left running, its response appended to `file` as it comes.
  std::unique_ptr<e2e::ChildProcess> StartRequest(uint16_t port, const std::string& path,
                                                  const std::string& file, int seconds) const;
  // Closes the applet's windows as a user would (taskkill without /F).
  bool CloseApplet() const;
  const std::string& WorkDir() const { return workDir_; }

 private:
  std::string buildDir_;
  std::string workDir_;
};

// A fake client with its values, started under Wine; "ready" read.
std::unique_ptr<e2e::ChildProcess> StartWineClient(const WineWebBuild& wine,
                                                   const std::vector<std::string>& values);

// The frame a PNG of the web view shows (lit = 255), nothing when it is not a 160x43 PNG.
std::optional<e2e::LcdFrame> DecodeFramePng(const std::string& png);
// The frame of one "data:" event (860 bytes, one bit a pixel, 1 = lit).
e2e::LcdFrame UnpackEventFrame(const std::string& packed);

}  // namespace qvo::wine
