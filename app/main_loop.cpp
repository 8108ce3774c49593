#include "app/main_loop.hpp"

#include "app/client_index.hpp"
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
  const CanvasHandle page = PageToShow(pid ? PageMode::kStatsPage : PageMode::kStatusPage);
  const LcdRefresh shown = parts_.lcd.RefreshLcd(page);
  const uint32_t viewButtons = ShowInView(page);
  FollowButtons(state_.clients, shown.buttons | viewButtons);
}

void MainLoop::ReadShownCharacter(int32_t pid) {
  const ReadOutcome outcome = ReadCharacter(parts_.memory, pid, state_.stats);
  if (outcome.error == MemoryError::kAccessDenied && deniedPids_.insert(pid).second) {
    parts_.host.ReportAccessDenied(pid);
  }
}

// The page on the LCD again while it would show the same; else a fresh canvas, drawn. One
// that cannot be made is handed on as it is, not sent, and tried again next pass.
CanvasHandle MainLoop::PageToShow(PageMode mode) {
  const LocalTime now = parts_.clock.Now();
  if (shownPage_ != kNoCanvas && shownKey_.Matches(mode, state_, now)) return shownPage_;
  parts_.canvases.FreeCanvas(shownPage_);
  shownPage_ = parts_.canvases.CreateCanvas(kLcdWidth, kLcdHeight, 8);
  parts_.pages.DrawPage(mode, now, shownPage_);
  shownKey_.Take(mode, state_, now);
  return shownPage_;
}

// The web view, if any, shows the same page; its presses join the LCD's button word.
uint32_t MainLoop::ShowInView(CanvasHandle page) {
  if (parts_.tap == nullptr) return 0;
  parts_.tap->ShowPage(page);
  return parts_.tap->TakeButtons();
}

MainLoop::~MainLoop() { parts_.canvases.FreeCanvas(shownPage_); }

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
