// What the session numbers keep: four clients through 24 hours of reads (the shown one ten a
// second, the others one a second), with the heap in use as the C library counts it.
// And the cost of one read noted, for scale beside a pass.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "session/session_book.hpp"

namespace {

using namespace qvo;

constexpr int32_t kClients = 4;
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

CharacterStats Character(int32_t client, int64_t nowMs) {
  CharacterStats read;
  read.name = "Character" + std::to_string(client);
  read.level = 50;
  read.exp = static_cast<int32_t>(nowMs / 100);  // 10 exp a second, within level 50 all day
  read.hp = read.hpMax = read.mp = read.mpMax = 1000;
  return read;
}

// A day of reads of four clients; the heap the book holds at its end, and the book itself.
void BM_FourClientsForADay(benchmark::State& state) {
  const LevelTable levels = MakeLevelTable();
  for (auto _ : state) {
    const auto before = static_cast<int64_t>(mallinfo2().uordblks);
    SessionBook book(levels);
    for (int64_t now = 0; now < kDayMs; now += 100) {
      book.Note(1, Character(1, now), now);
      if (now % 1000 != 0) continue;
      for (int32_t client = 2; client <= kClients; ++client) {
        book.Note(client, Character(client, now), now);
      }
    }
    const auto after = static_cast<int64_t>(mallinfo2().uordblks);
    state.counters["heap_bytes"] = static_cast<double>(after - before);
    state.counters["book_bytes"] = static_cast<double>(sizeof book);
    state.counters["tracker_bytes"] = static_cast<double>(sizeof(SessionTracker));
    benchmark::DoNotOptimize(book.NumbersOf(1, kDayMs));
  }
}

void BM_OneReadNoted(benchmark::State& state) {
  const LevelTable levels = MakeLevelTable();
  SessionBook book(levels);
  int64_t now = 0;
  for (auto _ : state) {
    book.Note(1, Character(1, now), now);
    now += 100;
  }
}

BENCHMARK(BM_FourClientsForADay)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneReadNoted);

}  // namespace

BENCHMARK_MAIN();
