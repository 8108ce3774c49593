#include "app/main_loop.hpp"

#include "app/client_index.hpp"
#include "client/read_character.hpp"
#include "lcd/soft_buttons.hpp"

namespace qvo {

void MainLoop::RunPass() {
  parts_.keyboard.PollKeyboard();
  if (parts_.scanner.ScanClients(state_.clients) <= 0) {
    ShowPage(kStatusPage);
    return;
  }
  SyncClientIndex(state_.clients);
  ShowCurrentClient();
}

void MainLoop::ShowCurrentClient() {
  const int32_t index = state_.clients.currentClient;
  if (index < 1 || index > kMaxClients) return;
  const int32_t pid = state_.clients.clientPids[static_cast<size_t>(index)];
  if (pid == 0) return;
  const ReadOutcome outcome = ReadCharacter(parts_.memory, pid, state_.stats);
  if (outcome.error == MemoryError::kAccessDenied && deniedPids_.insert(pid).second) {
    parts_.host.ReportAccessDenied(pid);
  }
  ShowPage(kStatsPage);
}

// The LCD first; a press in the second display steps the client like an LCD button.
void MainLoop::ShowPage(PageMode mode) {
  parts_.lcd.RefreshLcd(mode, state_.clients);
  if (parts_.tap == nullptr) return;
  parts_.tap->ShowPage(mode);
  ApplySoftButtons(parts_.tap->TakeButtons(), state_.clients);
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
  parts_.lcd.RefreshLcd(kShutDown, state_.clients);
}

}  // namespace qvo
