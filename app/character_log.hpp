#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/log_rows.hpp"
#include "client/character_stats.hpp"
#include "platform/private_file.hpp"
#include "platform/result.hpp"

namespace qvo {

// The CSV log of --log: the header row, then the rows of each second written out once that
// second has ended, so that a crash loses at most the second running. A write that fails is
// told once; the rows it could not write are kept (up to kMostUnwrittenBytes, then later rows
// are dropped whole) and tried again every second, so a disk that fills up and is freed again
// leaves a gap but no broken row.
class CharacterLog {
 public:
  static constexpr size_t kMostUnwrittenBytes = 1 << 20;

  // file: where the rows go; fileName names it in the message; tellUser: the message's way out.
  CharacterLog(std::unique_ptr<AppendFile> file, std::string fileName,
               std::function<void(const std::string&)> tellUser);

  // The header row; a failure here means the log cannot be had.
  Status WriteHeader();
  // A read of client pid's values at unixSeconds.
  void Record(int32_t pid, const CharacterStats& stats, int64_t unixSeconds);
  // Called every pass: once a second, the rows of the seconds that ended go to the file.
  void WriteOut(int64_t unixSeconds);
  // At the end: every row, the running second's too.
  void Finish();

 private:
  void Keep(std::string rows);
  void Flush();

  std::unique_ptr<AppendFile> file_;
  std::string fileName_;
  std::function<void(const std::string&)> tellUser_;
  LogRows rows_;
  std::string unwritten_;
  int64_t lastWriteSecond_ = INT64_MIN;
  bool failureTold_ = false;
};

}  // namespace qvo
