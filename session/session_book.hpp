#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "client/character_stats.hpp"
#include "client/level_table.hpp"
#include "session/session_numbers.hpp"
#include "session/session_tracker.hpp"

namespace qvo {

// The sessions of every client the applet reads, by PID. A client that ends is forgotten, so
// one that comes back starts anew.
class SessionBook {
 public:
  explicit SessionBook(const LevelTable& levels) : levels_(levels) {}

  void Note(int32_t pid, const CharacterStats& read, int64_t nowMs);
  // Keeps the sessions of these clients only.
  void KeepOnly(std::span<const int32_t> clients);
  // The clients with a session, in the order given, into view; its strings keep their room.
  void Fill(SessionView& view, std::span<const int32_t> clients, std::optional<int32_t> shown,
            int64_t nowMs) const;
  // The shown client's numbers; none before its session started.
  std::optional<SessionNumbers> NumbersOf(int32_t pid, int64_t nowMs) const;

 private:
  struct Entry {
    Entry(int32_t id, const LevelTable& levels) : pid(id), tracker(levels) {}
    int32_t pid;
    SessionTracker tracker;
  };
  const Entry* Find(int32_t pid) const;

  const LevelTable& levels_;
  std::vector<Entry> entries_;
};

}  // namespace qvo
