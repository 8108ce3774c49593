#!/usr/bin/env bash
# Fuzzes the page drawing under ASan + UBSan with libFuzzer.
# Usage: tests/drivers/fuzz.sh [RUNS]   (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-1000000}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target page_fuzzer
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
status=0
build/fuzz/tests/fuzz/page_fuzzer -runs="$runs" -max_len=64 -seed=1 -print_final_stats=1 \
  "$corpus" >"$corpus/log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  tail -n 60 "$corpus/log"
  exit 1
fi
grep -E 'Done|stat::number_of_executed_units' "$corpus/log"
