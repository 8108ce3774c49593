/*
 * Keeps the newest frame and sessions under one mutex, each with a number that rises on every
 * accepted change, and the pressed buttons in an atomic mask. A viewer passes the numbers it last
 * copied to WaitForNewer. Older frames are not queued, so a slow viewer skips them.
 */
#include "lcd/frame_exchange.hpp"

namespace qvo {
namespace {

// Play times of 1000 and 1999 ms both become 1 and match; 2000 becomes 2 and differs.
bool SameToTheSecond(const SessionNumbers& a, const SessionNumbers& b) {
  SessionNumbers secondsOfA = a;
  SessionNumbers secondsOfB = b;
  secondsOfA.playMilliseconds /= 1000;
  secondsOfB.playMilliseconds /= 1000;
  return secondsOfA == secondsOfB;
}

bool SameToTheSecond(const SessionView& a, const SessionView& b) {
  if (a.shown != b.shown || a.clients.size() != b.clients.size()) return false;
  for (size_t i = 0; i < a.clients.size(); ++i) {
    if (!SameToTheSecond(a.clients[i], b.clients[i])) return false;
  }
  return true;
}

}  // namespace

bool FrameExchange::Publish(const LcdPixels& pixels) {
  {
    std::lock_guard lock(mutex_);
    // Without the number test a blank first frame would equal the zeroed pixels_ and be dropped.
    if (number_ != 0 && pixels == pixels_) return false;
    pixels_ = pixels;
    ++number_;
  }
  changed_.notify_all();
  return true;
}

// Only the loop writes sessions_, so it may read it without the lock; the old value is freed
// outside the lock too.
void FrameExchange::PublishSessions(const SessionView& sessions) {
  if (sessions_ && SameToTheSecond(*sessions_, sessions)) return;
  std::shared_ptr<const SessionView> newer = std::make_shared<const SessionView>(sessions);
  {
    std::lock_guard lock(mutex_);
    sessions_.swap(newer);
    ++sessionsNumber_;
  }
  changed_.notify_all();
}

uint64_t FrameExchange::CopySessions(std::shared_ptr<const SessionView>& out) const {
  std::lock_guard lock(mutex_);
  out = sessions_;
  return sessionsNumber_;
}

uint64_t FrameExchange::SessionsNumber() const {
  std::lock_guard lock(mutex_);
  return sessionsNumber_;
}

void FrameExchange::WaitForNewer(uint64_t seenFrame, uint64_t seenSessions,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so a change published since the viewer's last copy
  // returns at once.
  changed_.wait_for(lock, timeout, [&] {
    return number_ != seenFrame || sessionsNumber_ != seenSessions || interrupted_;
  });
}

void FrameExchange::PressButton(int button) {
  if (button < 1 || button > 4) return;
  // Presses gather until taken: buttons 1 and 3 give 1 | 4 = 5.
  buttons_.fetch_or(1u << (button - 1));
}

uint64_t FrameExchange::CopyFrame(LcdPixels& out) const {
  std::lock_guard lock(mutex_);
  out = pixels_;
  return number_;
}

uint64_t FrameExchange::FrameNumber() const {
  std::lock_guard lock(mutex_);
  return number_;
}

void FrameExchange::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so no waiter can miss it between its test and its sleep.
    interrupted_ = true;
  }
  changed_.notify_all();
}

}  // namespace qvo
