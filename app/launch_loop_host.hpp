#pragma once
#include <cstdint>

#include "app/main_loop.hpp"
#include "client/client_table.hpp"
#include "platform/launched_command.hpp"

namespace qvo {

// The loop's host when the applet started the game: stop signals go on to the command, and
// the loop ends once the command has ended and, in a pass scanned after that, no client it
// started is left (a launcher may leave the game running behind it), or at once after it
// ended when a stop signal came.
class LaunchLoopHost final : public LoopHost {
 public:
  LaunchLoopHost(LoopHost& base, LaunchedCommand& command, const ClientTable& clients)
      : base_(base), command_(command), clients_(clients) {}

  void Sleep(int milliseconds) override { base_.Sleep(milliseconds); }
  bool StopRequested() override;
  void ReportAccessDenied(int32_t pid) override { base_.ReportAccessDenied(pid); }

 private:
  bool StartedClientLeft();

  LoopHost& base_;
  LaunchedCommand& command_;
  const ClientTable& clients_;
  bool scannedSinceCommandEnded_ = false;
};

}  // namespace qvo
