/*
 * Carries rows from LogRows through the buffer unwritten_ to the file. Record only feeds LogRows;
 * WriteOut and Finish take rows out, add them to the buffer and try one append of all that waits
 * there.
 */
#include "app/character_log.hpp"

#include <utility>

namespace qvo {

CharacterLog::CharacterLog(std::unique_ptr<AppendFile> file, std::string fileName,
                           std::function<void(const std::string&)> tellUser)
    : file_(std::move(file)), fileName_(std::move(fileName)), tellUser_(std::move(tellUser)) {}

Status CharacterLog::WriteHeader() {
  const std::string header = LogRows::HeaderRow();
  const Appended appended = file_->Append(header);
  if (!appended.status.ok()) {
    return Error{appended.status.error().code, fileName_ + ": " + appended.status.error().message};
  }
  return {};
}

void CharacterLog::Record(int32_t pid, const CharacterStats& stats, int64_t unixSeconds) {
  rows_.Record(pid, stats, unixSeconds);
}

void CharacterLog::WriteOut(int64_t unixSeconds) {
  if (unixSeconds == lastWriteSecond_) return;
  lastWriteSecond_ = unixSeconds;
  Keep(rows_.TakeRowsBefore(unixSeconds));
  Flush();
}

void CharacterLog::Finish() {
  Keep(rows_.TakeAllRows());
  Flush();
}

// Rows that would pass the limit are dropped whole: the file never gets half a row.
void CharacterLog::Keep(std::string rows) {
  // The sum is tested before anything is added, so rows already waiting are kept and the new ones
  // give way; exactly 1 MiB still fits.
  if (unwritten_.size() + rows.size() > kMostUnwrittenBytes) return;
  unwritten_ += rows;
}

void CharacterLog::Flush() {
  if (unwritten_.empty()) return;
  const Appended appended = file_->Append(unwritten_);
  // Only the bytes that reached the file leave the buffer. After a partial write the next try goes
  // on at the very byte where the file stops, which completes the broken row.
  unwritten_.erase(0, appended.bytes);
  if (appended.status.ok() || failureTold_) return;
  failureTold_ = true;
  tellUser_("log " + fileName_ + ": " + appended.status.error().message +
            "; the log goes on where it can (up to 1 MiB of rows wait), the LCD is not affected");
}

}  // namespace qvo
