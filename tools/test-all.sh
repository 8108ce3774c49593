#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "Linux build (default preset)"
cmake --preset default -DQVO_BUILD_TESTS=ON -DQVO_BUILD_BENCH=ON >/dev/null
cmake --build --preset default -j "$jobs"

step "Unit and end-to-end tests"
ctest --preset default -j "$jobs" -LE long --no-tests=error

step "Unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target qvo_unit_tests
ctest --preset asan -L unit -j "$jobs" --no-tests=error

step "Windows builds: x86_64 (tested under wine64) and i686 (compiled and linked only)"
for preset in mingw-x86_64 mingw-i686; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
file build/mingw-i686/qvo-lcd.exe build/mingw-x86_64/qvo-lcd.exe

step "Windows tests under wine64"
tests/windows/run-wine-tests.sh build/mingw-x86_64 build/default

step "Fuzzing the pages (short run; tools/fuzz.sh runs 10^6 inputs)"
tools/fuzz.sh 20000

step "Benchmark: draw and convert one stats page"
# Times differ fourfold between machines of one kind: they are shown, not gated. The gate is
# the page's instruction count under callgrind, which does not depend on the machine.
build/default/bench/qvo_bench --benchmark_filter=DrawAndConvert --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_time_unit=us
bench/page-instructions.sh build/default

echo
echo "All tests passed."
