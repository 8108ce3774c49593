/*
 * Times drawing and converting the stats page, once per iteration.
 */
#include <benchmark/benchmark.h>

#include "bench/stats_page_work.hpp"

namespace {

void DrawAndConvertStatsPage(benchmark::State& state) {
  // Built before the loop, so its set-up is not timed.
  qvo::bench::StatsPageWork work;
  for (auto _ : state) benchmark::DoNotOptimize(work.DrawAndConvert());
}
BENCHMARK(DrawAndConvertStatsPage)->Name("DrawAndConvertStatsPage");

}  // namespace

BENCHMARK_MAIN();
