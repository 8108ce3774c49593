#include "session/session_tracker.hpp"

#include <algorithm>
#include <cmath>

#include "session/experience_position.hpp"

namespace qvo {

SessionTracker::Point SessionTracker::PointOf(const CharacterStats& read, int64_t nowMs) const {
  return {read.name, read.level, read.exp, ExperiencePosition(*levels_, read.level, read.exp),
          nowMs};
}

bool SessionTracker::SameState(const Point& a, const Point& b) {
  return a.name == b.name && a.level == b.level && a.exp == b.exp;
}

bool SessionTracker::Confirms(const Point& held, const Point& next) {
  return next.name == held.name && next.level == held.level && next.exp >= held.exp;
}

void SessionTracker::Note(const CharacterStats& read, int64_t nowMs) {
  if (!IsPlausibleRead(*levels_, read)) return;
  latest_ = read;
  const Point point = PointOf(read, nowMs);
  if (held_ && Confirms(*held_, point)) Confirm(*held_);
  held_.reset();
  if (!confirmed_ || !SameState(*confirmed_, point)) held_ = point;
  if (confirmed_) window_.Note(nowMs, gained_);
}

// Another name is another character: its session starts where it was first read.
void SessionTracker::Confirm(const Point& point) {
  if (!confirmed_ || confirmed_->name != point.name) return Start(point);
  const int64_t change = point.position - confirmed_->position;
  if (change > 0) gained_ += change;
  if (change < 0) lost_ -= change;
  highestLevel_ = std::max(highestLevel_, point.level);
  confirmed_ = point;
}

void SessionTracker::Start(const Point& point) {
  confirmed_ = point;
  startMs_ = point.atMs;
  startLevel_ = highestLevel_ = point.level;
  gained_ = lost_ = 0;
  window_.Clear();
  window_.Note(point.atMs, 0);
}

void SessionTracker::Fill(SessionNumbers& numbers, int64_t nowMs) const {
  if (!confirmed_) return;
  const int64_t playMs = std::max<int64_t>(nowMs - startMs_, 0) / 1000 * 1000;
  numbers.name = confirmed_->name;
  numbers.level = confirmed_->level;
  numbers.exp = confirmed_->exp;
  numbers.hp = latest_.hp;
  numbers.hpMax = latest_.hpMax;
  numbers.mp = latest_.mp;
  numbers.mpMax = latest_.mpMax;
  numbers.playMilliseconds = playMs;
  numbers.expGained = gained_;
  numbers.expLost = lost_;
  numbers.levelsGained = highestLevel_ - startLevel_;
  FillRates(numbers, startMs_ + playMs);
}

// Rates over whole seconds of play; the time to the next level at the recent rate, none while
// the last ten minutes gained nothing.
void SessionTracker::FillRates(SessionNumbers& numbers, int64_t sessionNowMs) const {
  const int64_t playMs = sessionNowMs - startMs_;
  numbers.expPerHourSession.reset();
  if (playMs >= 1000) numbers.expPerHourSession = gained_ * 3'600'000.0 / playMs;
  numbers.expPerHourRecent = window_.PerHour(sessionNowMs, gained_);
  numbers.secondsToNextLevel.reset();
  const double rate = numbers.expPerHourRecent.value_or(0.0);
  if (window_.Gained(sessionNowMs, gained_) <= 0 || rate <= 0.0) return;
  const int64_t left = ExperienceMaximum(*levels_, confirmed_->level) - confirmed_->exp;
  numbers.secondsToNextLevel = static_cast<int64_t>(std::ceil(left / rate * 3600.0));
}

}  // namespace qvo
