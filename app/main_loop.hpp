#pragma once
#include <cstdint>
#include <optional>
#include <set>

#include "app/app_pages.hpp"
#include "app/app_state.hpp"
#include "app/character_log.hpp"
#include "app/page_tap.hpp"
#include "client/scan_clients.hpp"
#include "lcd/lcd_bitmap.hpp"
#include "lcd/lcd_connection.hpp"
#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/process_memory.hpp"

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
  LcdConnection& lcd;
  Keyboard& keyboard;
  LoopHost& host;
  PageTap* tap = nullptr;       // a second display beside the LCD, if any
  CharacterLog* log = nullptr;  // the CSV log of --log, if any
};

inline constexpr int kPassMilliseconds = 100;

class MainLoop {
 public:
  MainLoop(AppState& state, const LoopParts& parts) : state_(state), parts_(parts) {}
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // One pass without its wait: scan, read, draw and convert, show, step.
  void RunPass();
  // Passes until Escape, a stop request or the pass limit; then the LCD is shut down.
  void Run(std::optional<int64_t> passLimit, int passIntervalMs = kPassMilliseconds);

 private:
  void ReadShownCharacter(int32_t pid);
  const LcdBitmap& FrameToShow(PageMode mode);
  void DrawFrame(PageInputs inputs);
  uint32_t ShowInView(const LcdBitmap& frame);

  AppState& state_;
  LoopParts parts_;
  // The frame every display shows, kept while the page would show the same: it was drawn
  // from frameInputs_, none when no page could be drawn.
  LcdBitmap frame_;
  std::optional<PageInputs> frameInputs_;
  std::set<int32_t> deniedPids_;
};

}  // namespace qvo
