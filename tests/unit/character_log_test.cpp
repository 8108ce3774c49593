// The log's rows: which reads become rows, and what a failing file does to them.
#include "app/character_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/log_rows.hpp"
#include "app/log_time_texts.hpp"

namespace qvo {
namespace {

constexpr int64_t kT = 1797538503;  // 2026-12-17T20:15:03Z

// Values follow the member order of CharacterStats, where exp comes after mpMax. Row() prints exp
// straight after level, so the two orders differ on purpose.
CharacterStats Stats(std::string name = "Aldaricus", int32_t hp = 617, int32_t exp = 880658) {
  return {std::move(name), 45, hp, 1000, 880, 1000, exp, 12, 154, 87};
}

// Builds the expected row independently of LogRows, in the column order of HeaderRow(). The name
// goes in as it is, so this only suits names that need neither quoting nor conversion to UTF-8.
std::string Row(const char* time, int32_t pid, const CharacterStats& s) {
  return std::string(time) + "," + std::to_string(pid) + "," + s.name + "," +
         std::to_string(s.level) + "," + std::to_string(s.exp) + "," + std::to_string(s.hp) + "," +
         std::to_string(s.hpMax) + "," + std::to_string(s.mp) + "," + std::to_string(s.mpMax) +
         "," + std::to_string(s.skillPoints) + "," + std::to_string(s.strength) + "," +
         std::to_string(s.intelligence) + "\r\n";
}

TEST(LogRows, HeaderNamesTheColumns) {
  EXPECT_EQ(LogRows::HeaderRow(),
            "time_utc,pid,name,level,exp,hp,hp_max,mp,mp_max,skill_points,strength,"
            "intelligence\r\n");
}

// A step: a read (pid, values, second), or with no values the rows taken before `second`.
struct Step {
  int32_t pid;
  std::optional<CharacterStats> stats;
  int64_t second;
  // Compared only in steps without values; in a read step it is ignored.
  std::string rows;  // what the take gives
};

void Play(const char* name, const std::vector<Step>& steps) {
  // One LogRows serves all the steps, so what a step leaves pending or already taken carries over
  // into the next.
  LogRows rows;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.stats) {
      rows.Record(step.pid, *step.stats, step.second);
    } else {
      EXPECT_EQ(rows.TakeRowsBefore(step.second), step.rows) << name << ", step " << i;
    }
  }
}

TEST(LogRows, OneRowPerClientAndSecondInWhichAValueChanged) {
  const CharacterStats hurt = Stats("Aldaricus", 500);
  const CharacterStats gained = Stats("Aldaricus", 500, 890000);
  Play("first read, then the same values",
       {{7, Stats(), kT, ""},
        {7, Stats(), kT, ""},
        {0, {}, kT, ""},  // the second still runs
        {0, {}, kT + 1, Row("2026-12-17T20:15:03Z", 7, Stats())},
        {7, Stats(), kT + 1, ""},
        {7, Stats(), kT + 2, ""},
        {0, {}, kT + 3, ""}});
  // At kT + 1 hp falls to 500 and then exp rises to 890000. Only the second read becomes a row,
  // and it holds both changes.
  Play("the last read of a second stands for it",
       {{7, Stats(), kT, ""},
        {7, hurt, kT + 1, ""},
        {7, gained, kT + 1, ""},
        {0,
         {},
         kT + 2,
         Row("2026-12-17T20:15:03Z", 7, Stats()) + Row("2026-12-17T20:15:04Z", 7, gained)}});
  // A second's final values are compared with the client's last row, not with the read just
  // before. Hp goes 617, 500, 617, so :04 yields nothing.
  Play("a change undone within its second is no change",
       {{7, Stats(), kT, ""},
        {7, hurt, kT + 1, ""},
        {7, Stats(), kT + 1, ""},
        {0, {}, kT + 2, Row("2026-12-17T20:15:03Z", 7, Stats())}});
  Play("every field counts, the name too",
       {{7, Stats(), kT, ""},
        {7, Stats("Brimwen"), kT + 1, ""},
        {0,
         {},
         kT + 2,
         Row("2026-12-17T20:15:03Z", 7, Stats()) +
             Row("2026-12-17T20:15:04Z", 7, Stats("Brimwen"))}});
  // Client 9 drops to hp 1 while client 7 stays the same, so :04 has a row for 9 alone. Rows come
  // out by second first, then 7 before 9.
  Play("clients are apart: one's change is not another's",
       {{7, Stats("A"), kT, ""},
        {9, Stats("B"), kT, ""},
        {7, Stats("A"), kT + 1, ""},
        {9, Stats("B", 1), kT + 1, ""},
        {0,
         {},
         kT + 2,
         Row("2026-12-17T20:15:03Z", 7, Stats("A")) + Row("2026-12-17T20:15:03Z", 9, Stats("B")) +
             Row("2026-12-17T20:15:04Z", 9, Stats("B", 1))}});
  Play("a client read once a second gets its row after its second, not before",
       {{9, Stats("B"), kT, ""},
        {0, {}, kT, ""},
        {0, {}, kT + 5, Row("2026-12-17T20:15:03Z", 9, Stats("B"))}});
}

// The byte FC comes out as the UTF-8 pair C3 BC. The name holds a comma and quotes, so the field
// is wrapped in quotes and each inner quote is doubled. The expected text is spelled out because
// Row() does neither.
TEST(LogRows, NamesAreUtf8AndQuotedInTheRow) {
  LogRows rows;
  rows.Record(7,
              Stats("M\xFC"
                    "ller, \"X\""),
              kT);
  EXPECT_EQ(rows.TakeAllRows(),
            "2026-12-17T20:15:03Z,7,\"M\xC3\xBCller, \"\"X\"\"\",45,880658,"
            "617,1000,880,1000,12,154,87\r\n");
}

TEST(LogRows, AtTheEndTheRunningSecondIsTakenToo) {
  LogRows rows;
  rows.Record(7, Stats(), kT);
  // The bound is exclusive: a row of second kT is not before kT. The row stays pending for
  // TakeAllRows(), which then leaves nothing behind.
  EXPECT_EQ(rows.TakeRowsBefore(kT), "");
  EXPECT_EQ(rows.TakeAllRows(), Row("2026-12-17T20:15:03Z", 7, Stats()));
  EXPECT_EQ(rows.TakeAllRows(), "");
}

// A file that takes what it is given until its room runs out, then refuses (a full disk).
class LimitedFile final : public AppendFile {
 public:
  // Both are references, so a test can read the contents and change the room while the log owns
  // the file.
  explicit LimitedFile(std::string& contents, size_t& room) : contents_(contents), room_(room) {}
  Appended Append(std::string_view bytes) override {
    const size_t taken = std::min(bytes.size(), room_);
    contents_.append(bytes.substr(0, taken));
    room_ -= taken;
    if (taken == bytes.size()) return {taken, {}};
    // A short write reports both the bytes that did get in and the error. The caller has to go on
    // after those bytes, or the start of a row would appear twice.
    return {taken, Error{28, "cannot write: No space left on device"}};
  }

 private:
  std::string& contents_;
  size_t& room_;
};

class CharacterLogTest : public ::testing::Test {
 protected:
  CharacterLog log{std::make_unique<LimitedFile>(contents, room), "/logs/qvo.csv",
                   [this](const std::string& message) { told.push_back(message); }};
  std::string contents;
  // Far more than any test writes, so a file is never full unless the test lowers this.
  size_t room = 1 << 30;
  std::vector<std::string> told;
};

TEST_F(CharacterLogTest, WritesOnceASecondTheSecondsThatEnded) {
  ASSERT_TRUE(log.WriteHeader().ok());
  const std::string header = LogRows::HeaderRow();
  log.Record(7, Stats(), kT);
  log.WriteOut(kT);
  EXPECT_EQ(contents, header);
  // Recorded before WriteOut(kT + 1), yet not written by it, because that second is still running.
  // Finish() brings it out.
  log.Record(7, Stats("Aldaricus", 1), kT + 1);
  log.WriteOut(kT + 1);
  EXPECT_EQ(contents, header + Row("2026-12-17T20:15:03Z", 7, Stats()));
  log.Finish();
  EXPECT_EQ(contents, header + Row("2026-12-17T20:15:03Z", 7, Stats()) +
                          Row("2026-12-17T20:15:04Z", 7, Stats("Aldaricus", 1)));
  EXPECT_TRUE(told.empty());
}

TEST_F(CharacterLogTest, AFullDiskIsToldOnceAndTheRowsFollowWholeWhenThereIsRoomAgain) {
  ASSERT_TRUE(log.WriteHeader().ok());
  const size_t headerSize = contents.size();
  room = 10;  // the first row breaks off after ten bytes
  // Hp is 0, 1, 2, 3, so each second gives a row. The first write gets "2026-12-17" in and fails;
  // the later ones add nothing, and their rows wait behind the unfinished one.
  for (int64_t s = 0; s < 4; ++s) {
    log.Record(7, Stats("Aldaricus", static_cast<int32_t>(s)), kT + s);
    log.WriteOut(kT + s + 1);
  }
  EXPECT_EQ(contents.size(), headerSize + 10);
  ASSERT_EQ(told.size(), 1u) << "told once, not every second";
  EXPECT_NE(told[0].find("/logs/qvo.csv"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find("No space left on device"), std::string::npos) << told[0];

  room = 1 << 30;  // space freed
  // Nothing new is recorded here: WriteOut() alone has to retry what is waiting, starting at the
  // eleventh byte of the first row.
  log.WriteOut(kT + 10);
  std::string rows;
  for (int32_t s = 0; s < 4; ++s) {
    rows += Row(IsoUtcTime(kT + s).c_str(), 7, Stats("Aldaricus", s));
  }
  EXPECT_EQ(contents.substr(headerSize), rows) << "the broken row was finished, none lost";
  // Getting room again brings no further message.
  EXPECT_EQ(told.size(), 1u);
}

TEST_F(CharacterLogTest, RowsBeyondWhatMayWaitAreDroppedWholeNeverCut) {
  ASSERT_TRUE(log.WriteHeader().ok());
  room = 0;
  int64_t second = kT;
  for (; second < kT + 20000; ++second) {
    // Alternating hp between 0 and 1 makes a row every second while keeping all rows equally long,
    // 70 bytes each. That is 1,400,000 bytes in total, and the modulo check below relies on the
    // equal length.
    log.Record(7, Stats("Aldaricus", static_cast<int32_t>(second % 2)), second);
    log.WriteOut(second + 1);
  }
  room = 1 << 30;
  log.WriteOut(second + 1);
  const std::string rows = contents.substr(LogRows::HeaderRow().size());
  EXPECT_LE(rows.size(), CharacterLog::kMostUnwrittenBytes);
  EXPECT_GT(rows.size(), CharacterLog::kMostUnwrittenBytes / 2) << "what could wait was kept";
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.substr(rows.size() - 2), "\r\n");
  size_t lines = 0;
  for (size_t at = 0; (at = rows.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  // A row cut anywhere, even at the front or in the middle, would leave a remainder here; the
  // check of the last two bytes sees only the end.
  EXPECT_EQ(rows.size() % Row("2026-12-17T20:15:03Z", 7, Stats("Aldaricus", 0)).size(), 0u)
      << "whole rows of one size only";
  EXPECT_GT(lines, 0u);
  EXPECT_EQ(told.size(), 1u);
}

TEST_F(CharacterLogTest, AHeaderThatCannotBeWrittenIsAnError) {
  // Too little for the header, so the failure comes back as the returned Status, with the file's
  // code 28 kept and the path added to the message.
  room = 5;
  const Status header = log.WriteHeader();
  ASSERT_FALSE(header.ok());
  EXPECT_EQ(header.error().code, 28);
  EXPECT_NE(header.error().message.find("/logs/qvo.csv"), std::string::npos);
}

}  // namespace
}  // namespace qvo
