#include "session/session_book.hpp"

#include <algorithm>

namespace qvo {

const SessionBook::Entry* SessionBook::Find(int32_t pid) const {
  const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [pid](const Entry& each) { return each.pid == pid; });
  return entry == entries_.end() ? nullptr : &*entry;
}

void SessionBook::Note(int32_t pid, const CharacterStats& read, int64_t nowMs) {
  auto entry = std::find_if(entries_.begin(), entries_.end(),
                            [pid](const Entry& each) { return each.pid == pid; });
  if (entry == entries_.end()) {
    entries_.emplace_back(pid, levels_);
    entry = entries_.end() - 1;
  }
  entry->tracker.Note(read, nowMs);
}

void SessionBook::KeepOnly(std::span<const int32_t> clients) {
  std::erase_if(entries_, [&](const Entry& entry) {
    return std::find(clients.begin(), clients.end(), entry.pid) == clients.end();
  });
}

void SessionBook::Fill(SessionView& view, std::span<const int32_t> clients,
                       std::optional<int32_t> shown, int64_t nowMs) const {
  size_t count = 0;
  view.shown.reset();
  for (const int32_t pid : clients) {
    const Entry* entry = Find(pid);
    if (!entry || !entry->tracker.Started()) continue;
    if (view.clients.size() <= count) view.clients.emplace_back();
    SessionNumbers& numbers = view.clients[count];
    numbers.pid = pid;
    entry->tracker.Fill(numbers, nowMs);
    if (shown == pid) view.shown = count;
    ++count;
  }
  view.clients.resize(count);
}

std::optional<SessionNumbers> SessionBook::NumbersOf(int32_t pid, int64_t nowMs) const {
  const Entry* entry = Find(pid);
  if (!entry || !entry->tracker.Started()) return std::nullopt;
  SessionNumbers numbers;
  numbers.pid = pid;
  entry->tracker.Fill(numbers, nowMs);
  return numbers;
}

}  // namespace qvo
