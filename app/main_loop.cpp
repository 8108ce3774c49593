#include "app/main_loop.hpp"

#include "app/client_index.hpp"
#include "app/lcd_frame.hpp"
#include "client/read_character.hpp"

namespace qvo {

// Without clients the status page is shown; with clients, the shown client's stats or session
// page, unless the index points at no client, which leaves every display alone until a later pass.
// A slot left from an earlier scan is shown with the values last read, but read only while its PID
// is still a client of this scan: the process behind an ended client's PID may be anyone's.
void MainLoop::RunPass() {
  parts_.keyboard.PollKeyboard();
  const bool found = parts_.scanner.ScanClients(state_.clients) > 0;
  if (found) FollowScan(state_.clients);
  const std::optional<int32_t> pid = found ? ShownClientPid(state_.clients) : std::nullopt;
  if (found && !pid) return;
  const int64_t now = AwakeNow();
  ReadClients(pid, now);
  const LcdBitmap& frame = FrameToShow(ModeOf(pid), pid, now);
  const uint32_t buttons = ShowOnDisplays(frame, pid, now);
  FollowButtons(state_.clients, buttons);
  if (pid) FollowPageButton(state_.clientPage, buttons);
  if (parts_.log) parts_.log->WriteOut(parts_.clock.UnixSeconds());
}

int64_t MainLoop::AwakeNow() const {
  return parts_.awake ? parts_.awake->Milliseconds() : AwakeMilliseconds();
}

// The shown client every pass, the others when due; sessions of ended clients are dropped.
void MainLoop::ReadClients(std::optional<int32_t> shown, int64_t nowMs) {
  const bool shownIsClient = shown && IsClientOfLastScan(state_.clients, *shown);
  if (!parts_.countSessions) {
    if (shownIsClient) ReadClient(*shown, state_.stats);
    return;
  }
  const std::span<const int32_t> clients = ClientsOfLastScan(state_.clients);
  sessions_.KeepOnly(clients);
  if (shownIsClient && ReadClient(*shown, state_.stats)) NoteRead(*shown, state_.stats, nowMs);
  background_.Plan(clients, shownIsClient ? shown : std::nullopt, nowMs, due_);
  for (const int32_t pid : due_) {
    CharacterStats& values = background_.ValuesOf(pid);
    if (ReadClient(pid, values)) NoteRead(pid, values, nowMs);
  }
}

// A client that could not be opened keeps the values of the one before: the log takes only
// what was read from this one.
bool MainLoop::ReadClient(int32_t pid, CharacterStats& values) {
  const ReadOutcome outcome = ReadCharacter(parts_.memory, pid, values);
  if (parts_.log && outcome.opened) parts_.log->Record(pid, values, parts_.clock.UnixSeconds());
  if (outcome.error == MemoryError::kAccessDenied && deniedPids_.insert(pid).second) {
    parts_.host.ReportAccessDenied(pid);
  }
  return outcome.opened;
}

void MainLoop::NoteRead(int32_t pid, const CharacterStats& values, int64_t nowMs) {
  sessions_.Note(pid, values, nowMs);
}

PageMode MainLoop::ModeOf(std::optional<int32_t> shown) const {
  if (!shown) return PageMode::kStatusPage;
  const bool session = state_.clientPage == ClientPage::kSession && parts_.countSessions;
  return session ? PageMode::kSessionPage : PageMode::kStatsPage;
}

// The frame shown last again while its page would show the same; else the page drawn and
// converted anew.
const LcdBitmap& MainLoop::FrameToShow(PageMode mode, std::optional<int32_t> shown, int64_t nowMs) {
  std::optional<SessionNumbers> session;
  if (mode == PageMode::kSessionPage) session = sessions_.NumbersOf(*shown, nowMs);
  PageInputs inputs = PageInputsOf(mode, state_, parts_.clock.Now(), session);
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

// Every display shows the same frame and the same sessions; a press on any of them counts.
uint32_t MainLoop::ShowOnDisplays(const LcdBitmap& frame, std::optional<int32_t> shown,
                                  int64_t nowMs) {
  const SessionView* sessions = SessionsToShow(shown, nowMs);
  uint32_t buttons = 0;
  for (Display* display : parts_.displays) buttons |= display->Show(frame, sessions);
  return buttons;
}

// Filled in place when due, none otherwise.
const SessionView* MainLoop::SessionsToShow(std::optional<int32_t> shown, int64_t nowMs) {
  if (!parts_.countSessions || !SessionsDue(shown, nowMs)) return nullptr;
  sessions_.Fill(view_, ClientsOfLastScan(state_.clients), shown, nowMs);
  return &view_;
}

// Play time and the rates move once a second, so the displays get new numbers once a second, or
// at once when another client is shown or their number changed; a gain waits for the second.
bool MainLoop::SessionsDue(std::optional<int32_t> shown, int64_t nowMs) {
  const ViewedSessions now{nowMs / 1000, shown, state_.clients.clientCount};
  if (now == viewed_) return false;
  viewed_ = now;
  return true;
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
  for (Display* display : parts_.displays) display->ShutDown();
}

}  // namespace qvo
