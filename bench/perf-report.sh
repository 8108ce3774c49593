#!/usr/bin/env bash
# Measures the applet's figures in one run and prints them as the table rows of bench/README.md.
# Usage: bench/perf-report.sh [SECONDS]   (how long the applet runs for CPU and memory; 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset release >/dev/null
cmake --build --preset release --target qvo_bench qvo_pass_bench qvo_discovery_floor qvo-lcd fake-client \
  >/dev/null
build=build/release
work=$(mktemp -d)
cleanup() { kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

median() {  # benchmark name → median CPU time in µs
  awk -v name="$1_median" '$1 == name { print $4; exit }' "$work/bench.txt"
}

"$build/bench/qvo_pass_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  >"$work/bench.txt" 2>/dev/null
"$build/bench/qvo_bench" --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  --benchmark_time_unit=us >>"$work/bench.txt" 2>/dev/null
scan0=$(median BM_PlainScan/0) pass0=$(median BM_WholePass/0)
scan250=$(median BM_PlainScan/250) pass250=$(median BM_WholePass/250)
draw=$(median DrawAndConvertStatsPage)
peer=$(median DrawAndConvertStatsPage_libg15render)
processes=$(ls /proc | grep -c '^[0-9]')

for name in Perfone Perftwo; do
  mkfifo "$work/$name.in"
  "$build/fake-client/qvo_client.exe" --name "$name" <"$work/$name.in" >/dev/null &
  exec {keep}>"$work/$name.in"
done
"$build/qvo-lcd" --lcd "file:$work/lcd.pgm" &
applet=$!
sleep "$seconds"
read -r utime stime < <(awk '{ print $14, $15 }' "/proc/$applet/stat")
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$applet/status")
kill -TERM "$applet"
wait "$applet" || true
ticks=$(getconf CLK_TCK)
cpu=$(awk -v t=$((utime + stime)) -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "| What | Goal | Measured |"
echo "|---|---|---|"
echo "| Whole pass (file backend, no sleep) ÷ plain /proc scan, 2 clients, $processes processes | ≤ 1.25× | $(ratio "$pass0" "$scan0")× ($pass0 µs ÷ $scan0 µs, CPU medians of 10) |"
echo "| The same with 250 extra idle processes | ≤ 1.25× | $(ratio "$pass250" "$scan250")× ($pass250 µs ÷ $scan250 µs) |"
echo "| Draw and convert one stats page ÷ the same page drawn with libg15render and unpacked to 6880 bytes | ≤ 1× | $(ratio "$draw" "$peer")× ($draw µs ÷ $peer µs, CPU medians of 10) |"
echo "| CPU of the running applet, 10 passes a second, 2 clients, ${seconds} s | ≤ 1 % of a core | $cpu % |"
echo "| Peak resident memory (VmHWM) of that run | ≤ 4 MiB | $hwm KiB |"

echo
echo "The applet beside the discovery floor (bench/scale.sh, same pace, same run):"
bench/scale.sh "$build" 20
