#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "app/app_pages.hpp"
#include "app/app_state.hpp"
#include "app/background_reads.hpp"
#include "app/character_log.hpp"
#include "app/pass_interval.hpp"
#include "client/scan_clients.hpp"
#include "lcd/display.hpp"
#include "lcd/lcd_bitmap.hpp"
#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/process_memory.hpp"
#include "session/session_book.hpp"

namespace qvo {

// What the loop needs from outside: pacing, stop requests and messages for the user.
class LoopHost {
 public:
  virtual ~LoopHost() = default;
  virtual void Sleep(int milliseconds) = 0;
  virtual bool StopRequested() = 0;
  // The client's memory may not be read; called once per client.
  virtual void ReportAccessDenied(int32_t pid) = 0;
};

struct LoopParts {
  ClientScanner& scanner;
  ProcessMemory& memory;
  CanvasStore& canvases;
  PageDrawer& pages;
  const WallClock& clock;
  std::span<Display* const> displays;  // each shown every frame; their buttons count alike
  Keyboard& keyboard;
  LoopHost& host;
  CharacterLog* log = nullptr;        // the CSV log of --log, if any
  const AwakeClock* awake = nullptr;  // the time played; none: the system's
  // Off: no session numbers and no reads of the clients not shown, the pass as it was before
  // them (to measure what they cost).
  bool countSessions = true;
};

class MainLoop {
 public:
  MainLoop(AppState& state, const LoopParts& parts)
      : state_(state), parts_(parts), sessions_(state.levels) {}
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // One pass without its wait: scan, read, draw and convert, show, step.
  void RunPass();
  // Passes until Escape, a stop request or the pass limit; then every display is shut down.
  void Run(std::optional<int64_t> passLimit, int passIntervalMs = kPassMilliseconds);

  const SessionBook& Sessions() const { return sessions_; }

 private:
  int64_t AwakeNow() const;
  void ReadClients(std::optional<int32_t> shown, int64_t nowMs);
  bool ReadClient(int32_t pid, CharacterStats& values);
  // Where every fresh read of a client lands, the shown one's and the others'.
  void NoteRead(int32_t pid, const CharacterStats& values, int64_t nowMs);
  PageMode ModeOf(std::optional<int32_t> shown) const;
  const LcdBitmap& FrameToShow(PageMode mode, std::optional<int32_t> shown, int64_t nowMs);
  void DrawFrame(PageInputs inputs);
  uint32_t ShowOnDisplays(const LcdBitmap& frame, std::optional<int32_t> shown, int64_t nowMs);
  const SessionView* SessionsToShow(std::optional<int32_t> shown, int64_t nowMs);
  bool SessionsDue(std::optional<int32_t> shown, int64_t nowMs);

  AppState& state_;
  LoopParts parts_;
  // The frame every display shows, kept while the page would show the same: it was drawn
  // from frameInputs_, none when no page could be drawn.
  LcdBitmap frame_;
  std::optional<PageInputs> frameInputs_;
  std::set<int32_t> deniedPids_;
  SessionBook sessions_;
  BackgroundReads background_;
  std::vector<int32_t> due_;
  SessionView view_;  // filled in place when the displays are due new numbers
  // What the displays were last given numbers for: the second, the shown client, the count.
  struct ViewedSessions {
    int64_t second = -1;
    std::optional<int32_t> shown;
    int32_t clients = -1;
    bool operator==(const ViewedSessions&) const = default;
  };
  ViewedSessions viewed_;
};

}  // namespace qvo
