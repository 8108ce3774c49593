#include "app/main_loop.hpp"

#include "app/client_index.hpp"
#include "client/read_character.hpp"

namespace qvo {

// Without clients the status page is shown; with clients, the shown client's stats, unless
// the index points at no client, which leaves the LCD alone until a later pass.
void MainLoop::RunPass() {
  parts_.keyboard.PollKeyboard();
  const bool found = parts_.scanner.ScanClients(state_.clients) > 0;
  if (found) FollowScan(state_.clients);
  const std::optional<int32_t> pid = found ? ShownClientPid(state_.clients) : std::nullopt;
  if (found && !pid) return;
  if (pid) ReadShownCharacter(*pid);
  const CanvasHandle page = DrawPage(pid ? PageMode::kStatsPage : PageMode::kStatusPage);
  const LcdRefresh shown = parts_.lcd.RefreshLcd(page);
  parts_.canvases.FreeCanvas(page);
  FollowButtons(state_.clients, shown.buttons);
}

void MainLoop::ReadShownCharacter(int32_t pid) {
  const ReadOutcome outcome = ReadCharacter(parts_.memory, pid, state_.stats);
  if (outcome.error == MemoryError::kAccessDenied && deniedPids_.insert(pid).second) {
    parts_.host.ReportAccessDenied(pid);
  }
}

// A fresh canvas each pass; one that cannot be made is handed on as it is and not sent.
CanvasHandle MainLoop::DrawPage(PageMode mode) {
  const CanvasHandle page = parts_.canvases.CreateCanvas(kLcdWidth, kLcdHeight, 8);
  parts_.pages.DrawPage(mode, parts_.clock.Now(), page);
  return page;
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
  parts_.lcd.ShutDownLcd();
}

}  // namespace qvo
