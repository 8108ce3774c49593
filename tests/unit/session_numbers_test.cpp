/*
 * Plays scripted reads of one client into a SessionBook and checks the numbers of the session that
 * results. A case is a list of steps; Feed turns them into reads on a clock of its own and returns
 * the moment of the last one, at which the numbers are then asked for. ExpectCase compares them,
 * the counts exactly and the rates within a small share. A final test runs a day of reads to check
 * the tracker's size and the recent rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "session/session_book.hpp"

namespace qvo {
namespace {

// Level maxima used below: level 1 118, level 2 470, level 3 1058, level 4 1880, level 5 2938.
constexpr int32_t kPid = 7;
// It has two meanings in Expected: as a play time it means not checked, as seconds to the next
// level it demands that there be none.
constexpr int64_t kNever = -1;

// Reads of one client a second apart (or `everyMs`): `repeat` of them, exp rising by `rise` a
// read. A step with `ends` is a scan without the client instead.
struct Step {
  std::string name{};
  int32_t level = 0;
  // The exp of the step's first read; read i, counted from 0, has exp + i * rise.
  int32_t exp = 0;
  int repeat = 1;
  int32_t rise = 0;
  // It is also the wait after the step's last read, so the next step begins one such interval
  // later.
  int64_t everyMs = 1000;
  // The other fields are then ignored, and the clock does not advance.
  bool ends = false;
};

Step Read(std::string name, int32_t level, int32_t exp, int repeat = 1) {
  return {std::move(name), level, exp, repeat};
}
// Two equal reads, the second confirming the first.
Step Twice(std::string name, int32_t level, int32_t exp) {
  return Read(std::move(name), level, exp, 2);
}
// Ramp(5, 1, 1, 600) reads exp 1, 2 and so on up to 600, a second apart.
Step Ramp(int32_t level, int32_t from, int32_t rise, int repeat) {
  return {"Ald", level, from, repeat, rise};
}
Step Ends() { return {.ends = true}; }

// Name, gains, losses and levels are compared whenever a session started, so a case that leaves
// them out demands Ald and zeros. The fields from playMs on are compared only when set.
struct Expected {
  bool started = true;
  std::string name = "Ald";
  int64_t gained = 0;
  int64_t lost = 0;
  int32_t levels = 0;
  int64_t playMs = kNever;                 // checked when set
  std::optional<double> perHourSession{};  // within 1 %
  std::optional<double> perHourRecent{};   // within 2 %
  std::optional<int64_t> secondsToNext{};  // within 2 %; kNever: none
};

struct Case {
  const char* what;
  std::vector<Step> steps;
  Expected expected;
};

// Feeds the steps to a book, from the clock's moment 0; returns the moment of the last read.
int64_t Feed(SessionBook& book, const std::vector<Step>& steps) {
  int64_t now = 0;
  // Kept apart from now, which has moved one interval past the last read by the end and would make
  // the play time too long.
  int64_t last = 0;
  for (const Step& step : steps) {
    if (step.ends) {
      // An empty list of clients to keep ends the session of the one fed here.
      book.KeepOnly({});
      continue;
    }
    for (int i = 0; i < step.repeat; ++i) {
      CharacterStats read;
      read.name = step.name;
      read.level = step.level;
      read.exp = step.exp + i * step.rise;
      book.Note(kPid, read, now);
      last = now;
      now += step.everyMs;
    }
  }
  return last;
}

void ExpectNear(std::optional<double> actual, std::optional<double> expected, double share,
                const char* what) {
  if (!expected) return;
  // A failed ASSERT leaves only this helper; ExpectCase goes on with its next check.
  ASSERT_TRUE(actual.has_value()) << what;
  // The 1e-9 leaves room for rounding where 0 is expected, as any share of 0 is 0.
  EXPECT_NEAR(*actual, *expected, std::abs(*expected) * share + 1e-9) << what;
}

void ExpectCase(const std::optional<SessionNumbers>& numbers, const Expected& expected) {
  ASSERT_EQ(numbers.has_value(), expected.started);
  // The assertion has made both sides agree, so no numbers here means that none were due.
  if (!numbers) return;
  EXPECT_EQ(numbers->name, expected.name);
  EXPECT_EQ(numbers->expGained, expected.gained);
  EXPECT_EQ(numbers->expLost, expected.lost);
  // A level won back is not counted: from 2 down to 1, back to 2 and on to 3 makes 1. The exp is
  // counted both ways, 28 lost and 28 + 465 gained.
  EXPECT_EQ(numbers->levelsGained, expected.levels);
  if (expected.playMs != kNever) {
    EXPECT_EQ(numbers->playMilliseconds, expected.playMs);
  }
  // 600 exp gained in the last 600 of 1800 seconds are 1200 an hour for the session but 3600 an
  // hour for the last ten minutes.
  ExpectNear(numbers->expPerHourSession, expected.perHourSession, 0.01, "rate of the session");
  ExpectNear(numbers->expPerHourRecent, expected.perHourRecent, 0.02, "rate of 10 minutes");
  if (!expected.secondsToNext) return;
  if (*expected.secondsToNext == kNever) {
    EXPECT_FALSE(numbers->secondsToNextLevel.has_value()) << "no time while nothing was gained";
  } else {
    ASSERT_TRUE(numbers->secondsToNextLevel.has_value());
    // At 1 exp a second, the 2938 - 600 = 2338 exp left take 2338 seconds; 2 % allows about 47
    // either way.
    EXPECT_NEAR(static_cast<double>(*numbers->secondsToNextLevel),
                static_cast<double>(*expected.secondsToNext), *expected.secondsToNext * 0.02);
  }
}

// Every read changes something only once the next read confirms it, so each case ends on a
// read repeated.
TEST(SessionNumbers, FollowTheCharacterAcrossLevelsLossesOddReadsAndNewCharacters) {
  // Gains are written as sums over the level maxima above: from level 1, exp 100, to level 2, exp
  // 30, it is the 18 left of 118 plus 30. Losses run the same way down: level 3, exp 100, to level
  // 2, exp 400, loses 100 and 470 - 400 = 70. The torn rows show why one read is not enough: level
  // 2 with the old exp 110, taken at its word, would gain 8 + 110 and then lose 105 at exp 5,
  // where 8 + 5 is right.
  const Case cases[] = {
      {"one read starts no session yet", {Read("Ald", 1, 10)}, {.started = false}},
      {"a read confirmed starts it", {Twice("Ald", 1, 10)}, {.playMs = 1000}},
      {"a rise within a level", {Twice("Ald", 1, 10), Twice("Ald", 1, 50)}, {.gained = 40}},
      {"a level-up across one level: the rest of the level and the new exp",
       {Twice("Ald", 1, 100), Twice("Ald", 2, 30)},
       {.gained = 18 + 30, .levels = 1}},
      {"across several levels: the maxima between are added",
       {Twice("Ald", 1, 100), Twice("Ald", 4, 7)},
       {.gained = 18 + 470 + 1058 + 7, .levels = 3}},
      {"a fall of exp within a level is a loss, never a negative gain",
       {Twice("Ald", 3, 500), Twice("Ald", 3, 400)},
       {.lost = 100}},
      {"a fall of the level is a loss across the level",
       {Twice("Ald", 3, 100), Twice("Ald", 2, 400)},
       {.lost = 100 + 70}},
      {"a level lost and won again is gained once",
       {Twice("Ald", 2, 10), Twice("Ald", 1, 100), Twice("Ald", 2, 10), Twice("Ald", 3, 5)},
       {.gained = 28 + 465, .lost = 28, .levels = 1}},
      {"implausible reads are not counted and the session goes on",
       {Twice("Ald", 2, 10), Read("Ald", 0, 10), Read("Ald", 101, 10), Read("Ald", 2, -1),
        Read("Ald", 2, 471), Read("", 2, 10), Twice("Ald", 2, 20)},
       {.gained = 10}},
      {"an implausible read between a change and its confirmation",
       {Twice("Ald", 2, 10), Read("Ald", 2, 20), Read("Ald", 0, 0), Read("Ald", 2, 20)},
       {.gained = 10}},
      {"no plausible read, no session",
       {Read("Ald", 0, 0, 3), Read("", 5, 0, 3)},
       {.started = false}},
      {"another name on the client starts a new session",
       {Twice("Ald", 2, 10), Twice("Ald", 2, 50), Twice("Bea", 5, 0), Twice("Bea", 5, 30)},
       {.name = "Bea", .gained = 30, .playMs = 3000}},
      {"a name read once among the character's reads is dropped",
       {Twice("Ald", 2, 10), Read("Bea", 5, 0), Twice("Ald", 2, 10)},
       {.gained = 0}},
      {"torn: the old exp beside the new level adds no level's worth, nor a loss",
       {Twice("Ald", 1, 110), Read("Ald", 2, 110), Twice("Ald", 2, 5)},
       {.gained = 8 + 5, .levels = 1}},
      {"torn: the new exp beside the old level is no loss",
       {Twice("Ald", 1, 110), Read("Ald", 1, 5), Twice("Ald", 2, 5)},
       {.gained = 8 + 5, .levels = 1}},
      {"torn across several levels",
       {Twice("Ald", 1, 110), Read("Ald", 3, 110), Twice("Ald", 3, 20)},
       {.gained = 8 + 470 + 20, .levels = 2}},
      {"torn: a death's new exp beside the old level is no gain",
       {Twice("Ald", 3, 100), Read("Ald", 3, 400), Twice("Ald", 2, 400)},
       {.lost = 170}},
      {"a client that ends and comes back starts anew",
       {Twice("Ald", 2, 10), Twice("Ald", 2, 90), Ends(), Twice("Ald", 2, 90), Twice("Ald", 2, 95)},
       {.gained = 5, .playMs = 3000}},
      {"play time counts whole seconds of the clock it is given",
       {Read("Ald", 5, 0), {"Ald", 5, 0, 4, 0, 1300}},
       {.playMs = 4000}},
      {"nothing gained: rates of 0 and no time to the next level",
       {Read("Ald", 5, 0, 61)},
       {.playMs = 60000, .perHourSession = 0.0, .perHourRecent = 0.0, .secondsToNext = kNever}},
      {"the recent rate sees the last ten minutes, the session rate all of it",
       {Read("Ald", 5, 0, 1200), Ramp(5, 1, 1, 600), Read("Ald", 5, 600)},
       {.gained = 600,
        .perHourSession = 600 * 3600.0 / 1800,
        .perHourRecent = 3600.0,
        .secondsToNext = 2938 - 600}},
      {"gains older than ten minutes leave the recent rate",
       {Read("Ald", 5, 0), Ramp(5, 1, 1, 600), Read("Ald", 5, 600, 1200)},
       {.gained = 600,
        .perHourSession = 600 * 3600.0 / 1800,
        .perHourRecent = 0.0,
        .secondsToNext = kNever}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LevelTable levels = MakeLevelTable();
    // A new book for each case: they all use the same pid, so in a shared book one case's session
    // would run on into the next.
    SessionBook book(levels);
    // Two reads a second apart give a play time of 1000, so it runs from the first read, not from
    // the one that confirms it.
    const int64_t now = Feed(book, c.steps);
    ExpectCase(book.NumbersOf(kPid, now), c.expected);
  }
}

// What a session keeps does not grow with its length: a day of reads a second.
TEST(SessionNumbers, ADayOfReadsKeepsTheSameFewSamples) {
  const LevelTable levels = MakeLevelTable();
  SessionBook book(levels);
  // Two reads at exp 0, then 86400 more that rise by 100 each, up to 8639900, all within level 50
  // so that no level-up enters the rate.
  Feed(book, {Read("Ald", 50, 0, 2), Ramp(50, 0, 100, 24 * 3600)});
  EXPECT_LE(sizeof(SessionTracker), 2048u);
  const auto numbers = book.NumbersOf(kPid, 24 * 3600 * 1000);
  ASSERT_TRUE(numbers.has_value());
  // 100 exp a second are 360000 an hour; the 3600 allowed either way is 1 %.
  EXPECT_NEAR(*numbers->expPerHourRecent, 360000.0, 3600.0);
}

}  // namespace
}  // namespace qvo
