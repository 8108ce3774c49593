#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "client/character_stats.hpp"
#include "client/level_table.hpp"
#include "session/gain_window.hpp"
#include "session/session_numbers.hpp"

namespace qvo {

// The session of the character on one client, from its reads.
//
// One read's fields may come from different moments (the old exp beside the new level), so
// a read that changes the name, the level or exp is held until the next read confirms it: the
// next read shows the same name and level and at least its exp. A read that is not confirmed
// is dropped, and the one after it is held instead; gains and losses are counted between
// confirmed reads only, from their experience positions. Implausible reads are ignored.
class SessionTracker {
 public:
  explicit SessionTracker(const LevelTable& levels) : levels_(&levels) {}

  void Note(const CharacterStats& read, int64_t nowMs);
  bool Started() const { return confirmed_.has_value(); }
  // The numbers now, to whole seconds of play: they change once a second at most.
  void Fill(SessionNumbers& numbers, int64_t nowMs) const;

 private:
  struct Point {
    std::string name;
    int32_t level = 0;
    int32_t exp = 0;
    int64_t position = 0;
    int64_t atMs = 0;
  };

  Point PointOf(const CharacterStats& read, int64_t nowMs) const;
  static bool SameState(const Point& a, const Point& b);
  static bool Confirms(const Point& held, const Point& next);
  void Confirm(const Point& point);
  void Start(const Point& point);
  void FillRates(SessionNumbers& numbers, int64_t sessionNowMs) const;

  const LevelTable* levels_;
  std::optional<Point> confirmed_;
  std::optional<Point> held_;
  CharacterStats latest_;  // the last plausible read, for the values shown beside the numbers
  int64_t startMs_ = 0;
  int32_t startLevel_ = 0;
  int32_t highestLevel_ = 0;
  int64_t gained_ = 0;
  int64_t lost_ = 0;
  GainWindow window_;
};

}  // namespace qvo
