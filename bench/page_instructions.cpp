// Draws and converts the stats page a given number of times inside one function, so that
// callgrind can count that function's instructions alone (page-instructions.sh).
#include <cstdio>
#include <cstdlib>

#include "bench/stats_page_work.hpp"

// Outside the count: set-up and the first page, which fills the caches a long run keeps warm.
__attribute__((noinline)) int CountedPages(qvo::bench::StatsPageWork& work, int pages) {
  int sum = 0;
  for (int i = 0; i < pages; ++i) sum += work.DrawAndConvert();
  return sum;
}

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 100;
  if (pages <= 0) {
    std::fprintf(stderr, "usage: %s [PAGES]\n", argv[0]);
    return 2;
  }
  qvo::bench::StatsPageWork work;
  const int first = work.DrawAndConvert();
  // Printed, so the compiler keeps every page's work.
  std::printf("pages: %d, results %d %d\n", pages, first, CountedPages(work, pages));
  return 0;
}
