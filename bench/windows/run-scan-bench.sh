#!/usr/bin/env bash
# Builds the Windows scan benchmark and runs it under Wine beside a few Windows fake clients
# (and, optionally, other idle Windows processes: copies of the fake client under another name).
#
#   bench/windows/run-scan-bench.sh [BUILD_DIR] [-- BENCH OPTIONS...]
#
# BUILD_DIR is a mingw build (default: build/mingw-x86_64; build/mingw-i686 and
# build/mingw-x86_64 are configured here from their presets; all are built with -j2). A
# 64-bit build runs under wine64, a 32-bit one under wine32 in a WINEARCH=win32 prefix (on a
# kernel without 32-bit support the script says so and exits 77). CLIENTS (default 3) and
# OTHERS (default 0) set how many run. The Wine prefix lives in BUILD_DIR/wine-bench; every
# Wine process started here ends with the script.
set -uo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$SOURCE/build/mingw-x86_64
if (($# > 0)) && [[ $1 != -- ]]; then BUILD=$(realpath -m -- "$1"); shift; fi
[[ ${1:-} == -- ]] && shift
WORK=$BUILD/wine-bench
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
WRITERS=()

die() { echo "run-scan-bench: $*" >&2; exit 1; }

cleanup() {
  local writer
  for writer in "${WRITERS[@]}"; do kill "$writer" 2>/dev/null; done
  timeout 20 "$WINESERVER" -k 2>/dev/null
  wait 2>/dev/null
}

build() {
  local preset
  for preset in mingw-x86_64 mingw-i686; do
    if [[ $BUILD == "$SOURCE/build/$preset" ]]; then
      (cd "$SOURCE" && cmake --preset "$preset" >/dev/null) || die "cannot configure"
    fi
  done
  cmake --build "$BUILD" -j2 --target qvo_scan_bench fake-client >/dev/null || die "build failed"
}

# A 32-bit build needs the 32-bit loader and prefix, and a kernel that runs 32-bit code.
choose_wine() {
  [[ $(file -b "$BUILD/bench/windows/qvo_scan_bench.exe") == "PE32 "* ]] || return 0
  WINE=/usr/lib/wine/wine
  export WINEARCH=win32
  local why
  why=$("$SOURCE/tests/windows/probe-32bit.sh" "$WINE")
  case $? in
    0) ;;
    77) echo "run-scan-bench: SKIPPED, $why" >&2; exit 77 ;;
    *) die "$why" ;;
  esac
}

# shellcheck source=tests/windows/support/wine-prefix.sh
source "$SOURCE/tests/windows/support/wine-prefix.sh"

# start_process KEY EXE NAME: a fake client that reads a FIFO held open by a sleeping writer.
start_process() {
  local fifo=$WORK/$1.in out=$WORK/$1.out
  rm -f "$fifo" "$out"
  mkfifo "$fifo"
  "$WINE" "$2" --name "$3" <"$fifo" >"$out" 2>&1 &
  sleep 900 >"$fifo" &
  WRITERS+=($!)
  local deadline=$((SECONDS + 30))
  until grep -qs '^ready' "$out"; do
    ((SECONDS < deadline)) || die "$2 did not start: $(cat "$out")"
    sleep 0.1
  done
}

start_crowd() {
  local i
  mkdir -p "$WORK/other"
  cp "$BUILD/fake-client/qvo_client.exe" "$WORK/other/idle_process.exe"
  for ((i = 0; i < ${CLIENTS:-3}; ++i)); do
    start_process "client$i" "$BUILD/fake-client/qvo_client.exe" "Bench$i"
  done
  for ((i = 0; i < ${OTHERS:-0}; ++i)); do
    start_process "other$i" "$WORK/other/idle_process.exe" "Other$i"
  done
}

main() {
  build
  choose_wine
  mkdir -p "$WORK"
  timeout 20 "$WINESERVER" -k 2>/dev/null
  trap cleanup EXIT
  prepare_prefix
  start_crowd
  timeout 600 "$WINE" "$BUILD/bench/windows/qvo_scan_bench.exe" "$@" | tr -d '\r'
}

main "$@"
