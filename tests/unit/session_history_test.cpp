/*
 * Feeds samples by the second into SessionHistory and checks which of them remain: the last hour
 * whole, older time as the last sample of each coarse step, and a step that doubles when the
 * coarse part is full. Further tests ask for the samples after a given second, and drive
 * SessionHistories with successive client lists to see when a client keeps its session and when it
 * gets a new one.
 */
#include "web/session_history.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

// Each second gives a different sample, so comparing whole samples shows which one was kept and
// that its fields stayed together. Second 75 gives 75, 750, 25 and then the constants.
SessionSample At(int64_t second) {
  return {second, second * 10, static_cast<int32_t>(second % 50), 50, 7, 20};
}

std::vector<int64_t> SecondsOf(const std::vector<SessionSample>& samples) {
  std::vector<int64_t> seconds;
  for (const SessionSample& s : samples) seconds.push_back(s.second);
  return seconds;
}

// However long a session runs, the history holds the last hour a second apart and the time
// before it at most kMostCoarseSamples steps apart.
TEST(SessionHistory, StaysBoundedHoweverLongTheSessionRuns) {
  // Sizes are 3600 fine samples plus one for each coarse step before them. At 49 hours that is 48
  // * 60 = 2880 minutes, the most held; at 50 hours 2940 would not fit, so the step doubles and 49
  // * 30 = 1470 remain. At 1000 hours the step has doubled five times, from 60 to 1920: 3596400 /
  // 1920 gives 1873 full steps, and one begun.
  struct Case {
    int64_t hours;
    size_t size;
    int64_t step;
  } const cases[] = {
      {1, 3600, 60},
      {2, 3600 + 60, 60},
      {25, 3600 + 24 * 60, 60},
      {49, 3600 + 48 * 60, 60},   // the coarse part just full
      {50, 3600 + 49 * 30, 120},  // thinned once: two minutes a sample
      {1000, 3600 + (999 * 3600) / 1920 + 1, 1920},
  };
  for (const Case& c : cases) {
    SessionHistory history;
    for (int64_t second = 0; second < c.hours * 3600; ++second) history.Add(At(second));
    EXPECT_EQ(history.Size(), c.size) << c.hours << " h";
    EXPECT_LE(history.Size(), kFineSpanSeconds + 1 + kMostCoarseSamples) << c.hours << " h";
    EXPECT_EQ(history.CoarseStep(), c.step) << c.hours << " h";
    const auto samples = history.Samples();
    // An ASSERT, because the index size() - 3600 below would wrap around on a shorter list.
    ASSERT_EQ(samples.size(), c.size);
    EXPECT_EQ(samples.back(), At(c.hours * 3600 - 1)) << "the newest sample is kept as it came";
    EXPECT_EQ(samples[samples.size() - 3600], At(c.hours * 3600 - 3600)) << "the last hour whole";
  }
}

TEST(SessionHistory, OlderThanAnHourKeepsTheLastSampleOfEachStep) {
  // A sample exactly 3600 seconds older than the newest already counts as old: once 3661 is fed,
  // 61 goes to the coarse part and replaces 60 in minute 1, as 59 replaces 0 and 30 in minute 0.
  struct Case {
    const char* what;
    std::vector<int64_t> fed;
    std::vector<int64_t> kept;
  } const cases[] = {
      {"within the hour: every one", {0, 1, 2, 3599}, {0, 1, 2, 3599}},
      {"a minute's last sample", {0, 30, 59, 60, 61, 3661}, {59, 61, 3661}},
      {"an hour old: into the minutes", {0, 1, 3600}, {0, 1, 3600}},
      {"its minute's later sample replaces it", {0, 1, 3601}, {1, 3601}},
      {"gaps", {0, 30, 90, 3700}, {30, 90, 3700}},
      {"a second held already, or an older one, is dropped", {5, 5, 4, 6}, {5, 6}},
  };
  for (const Case& c : cases) {
    SessionHistory history;
    for (int64_t second : c.fed) history.Add(At(second));
    EXPECT_EQ(SecondsOf(history.Samples()), c.kept) << c.what;
  }
  SessionHistory history;
  for (int64_t second = 0; second < 3720; ++second) history.Add(At(second));
  const auto samples = history.Samples();
  // The newest is 3719, so seconds 0 to 119 are old and shrink to 59 and 119; the 3600 from 120 on
  // stay.
  ASSERT_EQ(samples.size(), 3602u);
  EXPECT_EQ(samples[0], At(59));
  EXPECT_EQ(samples[1], At(119));
  EXPECT_EQ(samples[2], At(120));
}

TEST(SessionHistory, ThinningKeepsTheLastSampleOfEachDoubledStep) {
  SessionHistory history;
  // One sample a minute, at second 30 of it, for 50 hours and an hour: 3000 minutes older
  // than the last hour, more than the coarse part holds.
  const int64_t minutes = 51 * 60;
  for (int64_t minute = 0; minute < minutes; ++minute) history.Add(At(minute * 60 + 30));
  EXPECT_EQ(history.CoarseStep(), 120);
  const auto samples = history.Samples();
  // The newest sample is at 183570, so this is 179970, the sample of minute 2999, which still
  // belongs to the coarse part.
  const int64_t hourStart = (minutes - 1) * 60 + 30 - 3600;
  // Both samples of a pair must lie in the coarse part, as the spacing changes behind it. Adding
  // to i instead of subtracting from size() avoids a wrap on an empty list.
  for (size_t i = 0; i + 1 < samples.size() && samples[i + 1].second <= hourStart; ++i) {
    EXPECT_EQ(samples[i].second % 120, 90) << "the later minute of each two, at " << i;
    EXPECT_EQ(samples[i + 1].second - samples[i].second, 120) << i;
  }
  EXPECT_EQ(samples.front(), At(90));
}

TEST(SessionHistory, SamplesAfterASecondAreWhatAViewerLacks) {
  SessionHistory history;
  for (int64_t second = 0; second < 3700; ++second) history.Add(At(second));
  EXPECT_EQ(SecondsOf(history.SamplesAfter(3697)), (std::vector<int64_t>{3698, 3699}));
  EXPECT_TRUE(history.SamplesAfter(3699).empty());
  EXPECT_EQ(history.SamplesAfter(-1), history.Samples());
  // With 3699 the newest, seconds 0 to 99 are coarse: minute 0 is held as 59, and minute 1, not
  // yet complete, as 99.
  EXPECT_EQ(SecondsOf(history.SamplesAfter(60)).front(), 99) << "from the coarse part on";
}

SessionNumbers Client(int32_t pid, const char* name, int64_t playMilliseconds) {
  SessionNumbers n;
  n.pid = pid;
  n.name = name;
  n.playMilliseconds = playMilliseconds;
  n.expGained = playMilliseconds / 100;
  return n;
}

TEST(SessionHistories, ANewSessionStartsOnAnotherPidNameOrAPlayTimeGoingBack) {
  struct Step {
    const char* what;
    std::vector<SessionNumbers> clients;
    // For pid 1: same session as before, and its samples.
    bool sameSession;
    // 0 means that no entry for pid 1 may be left.
    size_t samples;
  } const steps[] = {
      {"first read", {Client(1, "Ada", 0)}, false, 1},
      {"a second later", {Client(1, "Ada", 1000)}, true, 2},
      {"the same second", {Client(1, "Ada", 1900)}, true, 2},
      {"another client beside it", {Client(1, "Ada", 2000), Client(2, "Bo", 0)}, true, 3},
      {"another name on the client", {Client(1, "Cyd", 2100), Client(2, "Bo", 0)}, false, 1},
      {"play time going back", {Client(1, "Cyd", 1000), Client(2, "Bo", 0)}, false, 1},
      {"the client ended", {Client(2, "Bo", 5000)}, false, 0},
      {"and came back", {Client(1, "Cyd", 9000), Client(2, "Bo", 6000)}, false, 1},
  };
  SessionHistories histories;
  // 0 stands for no session, so a first or returning session passes only with a serial other than
  // 0.
  uint64_t serial = 0;
  for (const Step& step : steps) {
    // Each update carries the whole list of clients; one left out of it loses its history, as pid
    // 1 does when it ends.
    histories.Update({step.clients, 0});
    const auto* entry = histories.Of(1);
    ASSERT_EQ(entry != nullptr, step.samples > 0) << step.what;
    if (entry == nullptr) {
      serial = 0;
      continue;
    }
    EXPECT_EQ(entry->serial == serial, step.sameSession) << step.what;
    // Play time is sampled by whole seconds: 1900 ms falls in second 1, as 1000 ms did, and the
    // size stays 2.
    EXPECT_EQ(entry->history.Size(), step.samples) << step.what;
    serial = entry->serial;
  }
  ASSERT_NE(histories.Of(2), nullptr);
  // Its play times were 0 three times, then 5000 and 6000: seconds 0, 5 and 6 make the three
  // samples.
  EXPECT_EQ(histories.Of(2)->history.Size(), 3u) << "client 2 went on through client 1's changes";
  EXPECT_EQ(histories.ClientCount(), 2u);
}

}  // namespace
}  // namespace qvo
