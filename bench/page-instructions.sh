#!/usr/bin/env bash
# The cost of drawing and converting one stats page and one session page, counted in
# instructions under callgrind (the same on every machine, unlike a time), against a limit.
# Usage: bench/page-instructions.sh [BUILD_DIR]      (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
pages=100
# Measured 150,737 a page (build/default: RelWithDebInfo, g++ 12.2, glibc 2.36; the count is
# the same in every run). The limit leaves 1.5x of that for another compiler or C library:
# 16 % of the count is glibc's memset, whose variant follows the CPU's features (AVX2 here),
# and compilers differ by some tens of percent. A page that costs twice as much fails; the
# page before the uniform-fill fast path and the byte table cost nine times the time.
readonly limit_per_page=230000
# The session page: 133,395 a page, measured as above; the same 1.5x.
readonly session_limit_per_page=200000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions a page of the kind given ("" for the stats page, "session").
count_page() {
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect='CountedPages*' \
    --callgrind-out-file="$work/callgrind.out" \
    "$build/bench/qvo_page_instructions" "$pages" $1 >"$work/stdout" 2>"$work/log" || {
    cat "$work/log" >&2
    exit 1
  }
  local total
  total=$(awk '$1 == "totals:" || $1 == "summary:" { print $2; exit }' "$work/callgrind.out")
  [[ $total =~ ^[0-9]+$ && $total -gt 0 ]] || { echo "no instruction count in callgrind's output" >&2; exit 1; }
  echo $((total / pages))
}

per_page=$(count_page "")
echo "draw and convert one stats page: $per_page instructions (limit $limit_per_page)"
((per_page <= limit_per_page)) || { echo "above the limit" >&2; exit 1; }
per_session_page=$(count_page session)
echo "draw and convert one session page: $per_session_page instructions (limit $session_limit_per_page)"
((per_session_page <= session_limit_per_page)) || { echo "above the limit" >&2; exit 1; }
