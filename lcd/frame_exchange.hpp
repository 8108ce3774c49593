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

// The hand-over between the applet's loop and a display that draws on a thread of its own (the
// LCD window, the web view's server): the newest frame and sessions one way, the soft buttons
// pressed on the display the other. The loop only ever takes a lock that is held for one frame
// copy or one pointer swap, and the buttons take none, so a busy or stuck viewer cannot slow it.
class FrameExchange {
 public:
  // Loop side: offers the frame just drawn. True when it is new to the exchange (the first one,
  // even blank, or one that differs from the one held): it gets a number and wakes the waits.
  bool Publish(const LcdPixels& pixels);
  // Loop side: offers the sessions of the pass. Play time counts in whole seconds here, so a
  // pass that changes nothing else wakes nobody. Copied outside the lock, swapped in under it.
  void PublishSessions(const SessionView& sessions);
  // Loop side: the soft buttons pressed since the last call (bit 0 = button 1), each once, even
  // when it was let go again before the call.
  uint32_t TakeButtons() { return buttons_.exchange(0); }

  // Viewer side: soft button 1 to 4; any other number is ignored.
  void PressButton(int button);
  // Viewer side: copies the newest frame; returns its number (0: none published yet, `out`
  // left blank).
  uint64_t CopyFrame(LcdPixels& out) const;
  uint64_t FrameNumber() const;
  // Viewer side: the newest sessions (none before the first) and their number (0: none yet).
  uint64_t CopySessions(std::shared_ptr<const SessionView>& out) const;
  uint64_t SessionsNumber() const;
  // Viewer side: waits until a frame newer than `seenFrame` or sessions newer than
  // `seenSessions` are published, the time is up or Interrupt is called.
  void WaitForNewer(uint64_t seenFrame, uint64_t seenSessions,
                    std::chrono::milliseconds timeout) const;
  // Ends every wait for good (the viewer is stopping).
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
