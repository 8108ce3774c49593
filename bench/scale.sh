#!/usr/bin/env bash
# The applet's cost at a desktop's scale, beside the floor measured the same way in the same
# run: for each process count, two fake clients and idle processes fill a PID namespace of
# their own; the applet (10 passes a second) and qvo_discovery_floor (same pace) run side by
# side, and the CPU time each spends over the same window (from /proc/PID/schedstat, in ns)
# is printed per pass and as a ratio.
# Usage: bench/scale.sh BUILD_DIR [SECONDS] [COUNTS...]   (defaults: 20 s; 100 400 1000 2000)
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-20}
shift $(( $# > 1 ? 2 : 1 ))
counts=("${@:-100 400 1000 2000}")
here=$(dirname "$(realpath "$0")")

if [[ "${QVO_ISOLATED:-}" != 1 ]]; then
  exec "$here/../tests/support/isolated.sh" "$(realpath "$0")" "$build" "$seconds" ${counts[*]}
fi

cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }

start_crowd() {  # $1: processes wanted in all (this shell and the two measured ones included)
  work=$(mktemp -d)
  for name in Scaleone Scaletwo; do
    mkfifo "$work/$name.in"
    "$build/fake-client/qvo_client.exe" --name "$name" <"$work/$name.in" >/dev/null &
    exec {keep}>"$work/$name.in"
  done
  local have
  have=$(ls /proc | grep -c '^[0-9]')
  for ((i = have + 2; i < $1; ++i)); do sleep infinity & done
}

measure() {  # $1: process count
  start_crowd "$1"
  ulimit -n "$(ulimit -Hn)"
  "$build/bench/qvo_discovery_floor" --interval-ms 100 >/dev/null &
  local floor=$!
  "$build/qvo-lcd" --lcd "file:$work/lcd.pgm" &
  local applet=$!
  sleep 3
  local processes floor0 applet0 floor1 applet1
  processes=$(ls /proc | grep -c '^[0-9]')
  floor0=$(cpu_ns $floor) applet0=$(cpu_ns $applet)
  sleep "$seconds"
  floor1=$(cpu_ns $floor) applet1=$(cpu_ns $applet)
  awk -v n="$processes" -v f=$((floor1 - floor0)) -v a=$((applet1 - applet0)) -v s="$seconds" \
    'BEGIN { passes = s * 10
             printf "| %d | %.0f µs (%.2f %% of a core) | %.0f µs (%.2f %%) | %.2f× | %.2f µs |\n",
                    n, f / passes / 1000, 100 * f / s / 1e9, a / passes / 1000,
                    100 * a / s / 1e9, a / f, a / passes / 1000 / n }'
  kill $(jobs -p) 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}

echo "| Processes | Floor a pass | Applet a pass | Applet ÷ floor | Applet per process |"
echo "|---|---|---|---|---|"
for count in ${counts[*]}; do measure "$count"; done
