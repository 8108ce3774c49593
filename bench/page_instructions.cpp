// Draws and converts a page a given number of times inside one function, so that callgrind
// can count that function's instructions alone (page-instructions.sh): the stats page, or the
// session page when asked.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/session_page_work.hpp"
#include "bench/stats_page_work.hpp"

// Outside the count: set-up and the first page, which fills the caches a long run keeps warm.
__attribute__((noinline)) int CountedPages(qvo::bench::StatsPageWork& work, int pages) {
  int sum = 0;
  for (int i = 0; i < pages; ++i) sum += work.DrawAndConvert();
  return sum;
}

__attribute__((noinline)) int CountedPages(qvo::bench::SessionPageWork& work, int pages) {
  int sum = 0;
  for (int i = 0; i < pages; ++i) sum += work.DrawAndConvert();
  return sum;
}

template <typename Work>
int Run(int pages) {
  Work work;
  const int first = work.DrawAndConvert();
  // Printed, so the compiler keeps every page's work.
  std::printf("pages: %d, results %d %d\n", pages, first, CountedPages(work, pages));
  return 0;
}

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 100;
  const bool session = argc > 2 && std::strcmp(argv[2], "session") == 0;
  if (pages <= 0 || (argc > 2 && !session)) {
    std::fprintf(stderr, "usage: %s [PAGES [session]]\n", argv[0]);
    return 2;
  }
  return session ? Run<qvo::bench::SessionPageWork>(pages) : Run<qvo::bench::StatsPageWork>(pages);
}
