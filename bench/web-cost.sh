#!/usr/bin/env bash
# What the web view costs: CPU of the applet (10 passes a second, two fake clients) without
# the view and with it and 0, 1 and 50 viewers, each over SECONDS; peak resident memory.
# Runs in namespaces of its own (it listens on port 8715).
# Usage: bench/web-cost.sh [SECONDS] [BUILD_DIR]   (default: 30 build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${QVO_ISOLATED:-}" != 1 ]]; then exec tests/support/isolated.sh "$0" "$@"; fi
seconds=${1:-30}
build=${2:-build/default}
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

sleep 100000 | "$build/fake-client/qvo_client.exe" --name Aldaricus >/dev/null &
sleep 100000 | "$build/fake-client/qvo_client.exe" --name Brimwen >/dev/null &
sleep 0.5

measure() {  # label, viewers (- for no web view)
  local label=$1 viewers=$2 web=() viewer_pids=()
  [[ $viewers != - ]] && web=(--web 8715)
  "$build/qvo-lcd" --lcd none "${web[@]}" >/dev/null &
  local applet=$!
  sleep 1
  if [[ $viewers != - ]]; then
    for ((i = 0; i < viewers; i++)); do
      curl -sN http://127.0.0.1:8715/events >/dev/null &
      viewer_pids+=($!)
    done
  fi
  sleep 1
  local before after
  before=$(cpu_ticks "$applet")
  sleep "$seconds"
  after=$(cpu_ticks "$applet")
  local hwm
  hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$applet/status")
  [[ ${#viewer_pids[@]} -gt 0 ]] && kill "${viewer_pids[@]}"
  kill -TERM "$applet"
  wait "$applet" 2>/dev/null || true
  awk -v l="$label" -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" -v m="$hwm" \
    'BEGIN { printf "%-22s CPU %.2f %% of a core   VmHWM %d KiB\n", l, 100 * t / hz / s, m }'
}

measure "no web view" -
measure "web view, 0 viewers" 0
measure "web view, 1 viewer" 1
measure "web view, 50 viewers" 50
kill $(jobs -p) 2>/dev/null || true
