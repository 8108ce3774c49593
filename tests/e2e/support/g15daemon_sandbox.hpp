#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::e2e {

// The real g15daemon on 127.0.0.1:15550 with the virtual keyboard behind it
// (tests/support/g15daemon-sandbox.sh): what it draws lands in DIR/lcd.pbm, the keys it
// reads come from DIR/keys.
class G15DaemonSandbox {
 public:
  G15DaemonSandbox(std::string script, std::string libraryDir, std::string dir);

  // True once the daemon listens. With a delay, its clock plugin loads that much later than
  // its port opens, so the clock's screen registers after a client that connected at once.
  bool Start(std::chrono::milliseconds clockDelay = std::chrono::milliseconds(0));
  // True once the daemon and its port are gone; also after a kill, and when not running.
  bool Stop();
  // The daemon's PID, or nothing when it was not started or has been stopped.
  std::optional<pid_t> Pid() const;
  void Signal(int signal) const;

  // The keys held from now on (the daemon's key bits, L1..L5 = bits 22..26).
  void HoldKeys(uint32_t bits) const;
  // LCD writes since the virtual keyboard was first started in DIR.
  uint64_t FramesDrawn() const;
  // The picture on the LCD now, 255 = lit.
  std::optional<LcdFrame> Lcd() const;
  // Polls the LCD until its picture satisfies the predicate; the last picture either way.
  FrameWait WaitForLcd(const std::function<bool(const LcdFrame&)>& wanted,
                       std::chrono::milliseconds timeout) const;

 private:
  bool RunScript(const std::vector<std::string>& environment, const std::string& command,
                 bool withLibrary) const;

  std::string script_;
  std::string libraryDir_;
  std::string dir_;
};

// Whether the process holds an established TCP connection to the daemon's port.
bool IsConnectedToDaemon(pid_t pid);

}  // namespace qvo::e2e
