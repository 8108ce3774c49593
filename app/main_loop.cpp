#include "app/main_loop.hpp"

#include "app/client_index.hpp"
#include "app/lcd_frame.hpp"
#include "client/read_character.hpp"

namespace qvo {

// Without clients the status page is shown; with clients, the shown client's stats, unless
// the index points at no client, which leaves the LCD alone until a later pass. A slot left
// from an earlier scan is shown with the values last read, but read only while its PID is
// still a client of this scan: the process behind an ended client's PID may be anyone's.
void MainLoop::RunPass() {
  parts_.keyboard.PollKeyboard();
  const bool found = parts_.scanner.ScanClients(state_.clients) > 0;
  if (found) FollowScan(state_.clients);
  const std::optional<int32_t> pid = found ? ShownClientPid(state_.clients) : std::nullopt;
  if (found && !pid) return;
  if (pid && IsClientOfLastScan(state_.clients, *pid)) ReadShownCharacter(*pid);
  const LcdBitmap& frame = FrameToShow(pid ? PageMode::kStatsPage : PageMode::kStatusPage);
  const LcdRefresh shown = parts_.lcd.RefreshLcd(frame);
  const uint32_t viewButtons = ShowInView(frame);
  FollowButtons(state_.clients, shown.buttons | viewButtons);
  if (parts_.log) parts_.log->WriteOut(parts_.clock.UnixSeconds());
}

void MainLoop::ReadShownCharacter(int32_t pid) {
  const ReadOutcome outcome = ReadCharacter(parts_.memory, pid, state_.stats);
  if (parts_.log && outcome.opened)
    parts_.log->Record(pid, state_.stats, parts_.clock.UnixSeconds());
  if (outcome.error == MemoryError::kAccessDenied && deniedPids_.insert(pid).second) {
    parts_.host.ReportAccessDenied(pid);
  }
}

// The frame shown last again while its page would show the same; else the page drawn and
// converted anew.
const LcdBitmap& MainLoop::FrameToShow(PageMode mode) {
  PageInputs inputs = PageInputsOf(mode, state_, parts_.clock.Now());
  if (frameInputs_ != inputs) DrawFrame(std::move(inputs));
  return frame_;
}

// On a fresh canvas, freed once converted. A page whose canvas cannot be made leaves a frame
// that no display shows, and is tried again next pass.
void MainLoop::DrawFrame(PageInputs inputs) {
  frameInputs_.reset();
  frame_.format = 0;
  CanvasStore& canvases = parts_.canvases;
  const CanvasHandle canvas = canvases.CreateCanvas(kLcdWidth, kLcdHeight, 8);
  parts_.pages.DrawPage(inputs, canvas);
  if (CanvasToLcdBitmap(canvases, canvas, frame_) != 0) frameInputs_ = std::move(inputs);
  canvases.FreeCanvas(canvas);
}

// The web view, if any, shows the same frame; its presses join the LCD's button word.
uint32_t MainLoop::ShowInView(const LcdBitmap& frame) {
  if (parts_.tap == nullptr) return 0;
  parts_.tap->ShowFrame(frame);
  return parts_.tap->TakeButtons();
}

void MainLoop::Run(std::optional<int64_t> passLimit, int passIntervalMs) {
  for (int64_t pass = 1;; ++pass) {
    RunPass();
    parts_.host.Sleep(passIntervalMs);
    const bool limitReached = passLimit && pass >= *passLimit;
    if (parts_.keyboard.IsKeyDown(kEscapeScanCode) || parts_.host.StopRequested() || limitReached) {
      break;
    }
  }
  if (parts_.log) parts_.log->Finish();
  parts_.lcd.ShutDownLcd();
}

}  // namespace qvo
