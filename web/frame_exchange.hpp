#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "lcd/lcd_bitmap.hpp"
#include "session/session_numbers.hpp"

namespace qvo {

using LcdPixels = std::array<uint8_t, kLcdPixelCount>;

// The hand-over between the applet's loop and the web view's threads. The loop only ever
// takes a lock that is held for one frame copy or one pointer swap, so a busy or stuck viewer
// cannot slow it. Each side holds only the newest frame and the newest sessions.
class FrameExchange {
 public:
  // Loop side: offers the frame just drawn; an unchanged frame wakes nobody.
  void Publish(const LcdPixels& pixels);
  // Loop side: the soft buttons pressed in the view since the last call (bit 0 = button 1).
  uint32_t TakeButtons() { return buttons_.exchange(0); }
  // Loop side: offers the sessions of the pass. Play time counts in whole seconds here, so a
  // pass that changes nothing else wakes nobody. Copied outside the lock, swapped in under it.
  void PublishSessions(const SessionView& sessions);

  // View side: button 1 to 4.
  void PressButton(int button);
  // View side: copies the newest frame; returns its number (0: none published yet).
  uint64_t CopyFrame(LcdPixels& out) const;
  uint64_t FrameNumber() const;
  // View side: waits until a frame newer than `seen` is published, the time is up or
  // Interrupt is called.
  void WaitForNewer(uint64_t seen, std::chrono::milliseconds timeout) const;
  // View side: the newest sessions (none before the first) and their number (0: none yet).
  uint64_t CopySessions(std::shared_ptr<const SessionView>& out) const;
  uint64_t SessionsNumber() const;
  // View side: waits until a newer frame or newer sessions are published, the time is up or
  // Interrupt is called.
  void WaitForNewer(uint64_t seenFrame, uint64_t seenSessions,
                    std::chrono::milliseconds timeout) const;
  // Ends every wait for good (the view is stopping).
  void Interrupt();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  LcdPixels pixels_{};
  uint64_t number_ = 0;
  bool interrupted_ = false;
  std::shared_ptr<const SessionView> sessions_;  // written by the loop only
  uint64_t sessionsNumber_ = 0;
  std::atomic<uint32_t> buttons_{0};
};

}  // namespace qvo
