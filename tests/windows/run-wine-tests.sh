#!/usr/bin/env bash
# The Windows builds under Wine: the same cases for the 64-bit applet and fake client under
# wine64 and for the 32-bit ones (the applet as players run it, beside a 32-bit client as the
# game is) under wine32, each in a prefix of its own. The Linux build is the reference: given
# the same character, every build draws the same frame.
#
#   tests/windows/run-wine-tests.sh [--flavour win64|win32] X86_64_BUILD_DIR LINUX_BUILD_DIR [I686_BUILD_DIR]
#
# X86_64_BUILD_DIR is the mingw-x86_64 build, LINUX_BUILD_DIR the default Linux build, and
# I686_BUILD_DIR the mingw-i686 build (default: mingw-i686 beside the first). Each build's
# Wine prefix and files live in its wine-tests folder (the 32-bit prefix is a WINEARCH=win32
# one). --flavour runs the cases of one build only (both are still built and their formats
# checked). Needs root (namespaces of its own; the Linux applet reads a Wine process's memory).
#
# A kernel without 32-bit support ("Exec format error") cannot run the 32-bit half: it is
# then reported as SKIPPED, loudly, and the script exits 77 when nothing failed. Ends with
# "N passed, N failed"; exits 1 on any failure.
set -uo pipefail

usage() { echo "usage: $0 [--flavour win64|win32] X86_64_BUILD_DIR LINUX_BUILD_DIR [I686_BUILD_DIR]" >&2; exit 2; }
ARGUMENTS=("$@")
FLAVOURS=(win64 win32)
if [[ ${1:-} == --flavour ]]; then
  [[ ${2:-} == win64 || ${2:-} == win32 ]] || usage
  FLAVOURS=("$2")
  shift 2
fi
(($# == 2 || $# == 3)) || usage
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
# The Linux applet looks at every process of the machine, and the g15daemon case holds port
# 15550: namespaces of our own keep other fake clients and daemons out, and end whatever is
# left of ours when the script ends.
if [[ ${QVO_ISOLATED:-} != 1 ]]; then exec "$SOURCE/tests/support/isolated.sh" "$0" "${ARGUMENTS[@]}"; fi
X86_64=$(realpath -- "$1")
LINUX=$(realpath -- "$2")
I686=$(realpath -m -- "${3:-$X86_64/../mingw-i686}")
REFS=$X86_64/wine-tests/linux
WINE64=/usr/lib/wine/wine64
WINE32=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY WINEARCH
# Set by use_flavour: the build under test, its Wine loader, prefix, compiler and folders.
FLAVOUR="" BUILD="" WINE="" CC="" WORK="" BIN=""

readonly APP_NAME="Quorvane G15 Applet V0.27 by Tovrik"
readonly BOX_LINE="box: DirectX-Initialisierung | Kein DirectX7.0 oder höher verfügbar"
readonly WIDTH=160 HEADER_BYTES=14  # binary PGM "P5\n160 43\n255\n"
# What each test client holds; the Linux and the Windows fake client take the same options.
readonly ALPHA=(--name Alpha --level 12 --hp 300 --hp-max 1200 --mp 77 --mp-max 90 --exp 5000
  --skill 4 --str 31 --int 27)
readonly BRAVO=(--name Bravo --level 60 --hp 999 --mp 10 --str 7 --int 250)
readonly DECOY=(--name Decoy)

PASSED=0
FAILED=0
SKIPPED_32=""
declare -A CLIENT_PID CLIENT_WRITER
APPLET_PID=""
SANDBOX_DIR=""

die() { echo "run-wine-tests: $*" >&2; exit 1; }
label() { printf '%s%s' "${FLAVOUR:+[$FLAVOUR] }" "$1"; }
pass() { echo "ok   - $(label "$1")"; PASSED=$((PASSED + 1)); }
# fail NAME [DETAIL LINES...]
fail() {
  echo "FAIL - $(label "$1")"
  shift
  local line
  for line in "$@"; do printf '       %s\n' "$line"; done
  FAILED=$((FAILED + 1))
}
check() { if "${@:2}"; then pass "$1"; else fail "$1"; fi; }

win_path() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }

# ---- frames -------------------------------------------------------------------------

frames_comparable() {
  [[ -f $1 && -f $2 ]] && (($(stat -c %s "$1") == $(stat -c %s "$2")))
}

# "x y" of each pixel where two frames differ; "header" for a header byte. (cmp's own exit
# status, 1 for "they differ", must not become the pipeline's.)
pixel_differences() {
  { cmp -l -- "$1" "$2" 2>/dev/null || true; } |
    awk -v h=$HEADER_BYTES -v w=$WIDTH '{ p = $1 - 1 - h; if (p < 0) print "header"; else print p % w, int(p / w) }'
}

same_frame() { frames_comparable "$1" "$2" && cmp -s -- "$1" "$2"; }

# Equal but for the clock (columns 124..158, rows 1..8), which shows the time of drawing.
same_but_clock() {
  frames_comparable "$1" "$2" || return 1
  local outside
  outside=$(pixel_differences "$1" "$2" | awk '$1 == "header" || $1 < 124 || $1 > 158 || $2 < 1 || $2 > 8')
  [[ -z $outside ]]
}

frame_art() {
  [[ -f $1 ]] || { echo "(no frame: $1)"; return; }
  tail -c $((WIDTH * 43)) -- "$1" | od -An -v -tu1 -w$WIDTH |
    awk '{ row = ""; for (i = 1; i <= NF; ++i) row = row ($i < 128 ? "#" : "."); print row }'
}

# fail_frames NAME SEEN EXPECTED
fail_frames() {
  local seen expected
  mapfile -t seen < <(frame_art "$2")
  mapfile -t expected < <(frame_art "$3")
  fail "$1" "seen ($2):" "${seen[@]}" "expected ($3):" "${expected[@]}"
}

check_frame() {  # NAME SEEN EXPECTED [same_frame|same_but_clock]
  if "${4:-same_but_clock}" "$2" "$3"; then pass "$1"; else fail_frames "$1" "$2" "$3"; fi
}

# Polls FILE until it shows EXPECTED (clock aside) or SECONDS pass.
wait_for_frame() {
  local deadline=$((SECONDS + $3))
  until same_but_clock "$1" "$2"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# ---- processes ----------------------------------------------------------------------

wait_until() {  # SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  until "${@:2}"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) && [[ -n $state && $state != Z ]]
}

# The exit code of a child of this script, or 124 after SECONDS (then it is killed).
wait_for_exit() {
  if ! wait_until "$2" eval "! running $1"; then
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 124
  fi
  wait "$1"
}

# start_client KEY COMMAND...: a fake client that reads a FIFO held open by a sleeping
# writer of its own; ending the writer ends the client. (Held by this script, the FIFO
# would be inherited by every process started later, and never reach its end.)
start_client() {
  local key=$1 fifo=$WORK/$1.in out=$WORK/$1.out
  rm -f "$fifo" "$out"
  mkfifo "$fifo"
  "${@:2}" <"$fifo" >"$out" 2>&1 &
  CLIENT_PID[$key]=$!
  sleep 900 >"$fifo" &
  CLIENT_WRITER[$key]=$!
  # A guard against a hang, not a limit: under emulation on a busy machine a wine32 client
  # was seen to need more than 30 s to start.
  wait_until 120 grep -qs '^ready' "$out" || die "fake client $key did not start: $(cat "$out")"
}

stop_client() {
  local key=$1 writer=${CLIENT_WRITER[$1]:-}
  [[ -n $writer ]] || return 0
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  wait_for_exit "${CLIENT_PID[$key]}" 20 || echo "fake client $key ended with exit code $?" >&2
  unset "CLIENT_WRITER[$key]" "CLIENT_PID[$key]"
}

start_linux_client() { start_client "$1" "$LINUX/fake-client/qvo_client.exe" "${@:2}"; }
start_wine_client() { start_client "$1" "$WINE" "$BUILD/fake-client/qvo_client.exe" "${@:2}"; }

cleanup() {
  local key
  for key in "${!CLIENT_WRITER[@]}"; do stop_client "$key"; done
  [[ -n $APPLET_PID ]] && running "$APPLET_PID" && kill -KILL "$APPLET_PID" 2>/dev/null
  [[ -n $SANDBOX_DIR ]] && sandbox stop "$SANDBOX_DIR"
  [[ -n $XVFB_PID ]] && stop_display
  [[ -n ${WINEPREFIX:-} ]] || return 0
  timeout 20 "$WINESERVER" -w 2>/dev/null || timeout 20 "$WINESERVER" -k 2>/dev/null
}

# ---- set-up -------------------------------------------------------------------------

require_builds() {
  local file
  local build
  for build in "$X86_64" "$I686"; do
    for file in "$build/qvo-lcd.exe" "$build/fake-client/qvo_client.exe" \
        "$build/tests/windows/qvo_gauge_texts.exe"; do
      [[ -f $file ]] || die "missing: $file"
    done
  done
  for file in "$LINUX/qvo-lcd" "$LINUX/fake-client/qvo_client.exe" \
      "$LINUX/tests/windows/qvo_gauge_texts" "$LINUX/tests/support/virtual_g15/libg15.so.1" \
      "$WINE64" "$WINE32" "$WINESERVER"; do
    [[ -f $file ]] || die "missing: $file"
  done
  for file in Xvfb xdotool xwd xwdtopnm pnmtoplainpnm; do
    command -v "$file" >/dev/null || die "missing: $file (tools/install-deps.sh test)"
  done
}

# use_flavour win64|win32: the build under test and how Wine runs it.
use_flavour() {
  FLAVOUR=$1
  if [[ $1 == win64 ]]; then
    BUILD=$X86_64 WINE=$WINE64 CC=x86_64-w64-mingw32-gcc-posix
    unset WINEARCH
  else
    BUILD=$I686 WINE=$WINE32 CC=i686-w64-mingw32-gcc-posix
    export WINEARCH=win32
  fi
  WORK=$BUILD/wine-tests
  BIN=$WORK/bin
  export WINEPREFIX=$WORK/prefix
  mkdir -p "$WORK"
}

# The LCD DLL stand-in, in the given folder of BIN. FLAGS...: a faulty variant's switches.
build_standin() {  # FOLDER FLAGS...
  mkdir -p "$BIN/$1"
  timeout 120 "$CC" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -shared -static-libgcc "${@:2}" \
    -o "$BIN/$1/LogitechLcd.dll" "$SOURCE/tests/windows/logitech_lcd_standin.c" ||
    die "cannot build $FLAVOUR LogitechLcd.dll ($1)"
}

build_helpers() {
  mkdir -p "$BIN"
  timeout 120 "$CC" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -o "$BIN/box_watcher.exe" \
    "$SOURCE/tests/windows/box_watcher.c" || die "cannot build $FLAVOUR box_watcher.exe"
  build_standin .
  build_standin stdcall -DSTANDIN_STDCALL -Wl,--kill-at
  build_standin without-shutdown -DSTANDIN_WITHOUT_SHUTDOWN
  build_standin update-as-data -DSTANDIN_UPDATE_AS_DATA
}

# shellcheck source=tests/windows/wine-prefix.sh
source "$SOURCE/tests/windows/wine-prefix.sh"
# shellcheck source=tests/windows/lcd-window-cases.sh
source "$SOURCE/tests/windows/lcd-window-cases.sh"

# ---- Linux references ---------------------------------------------------------------

linux_frame() {  # OUT: one run of the Linux applet over whatever clients run now
  rm -f "$1"
  timeout 20 "$LINUX/qvo-lcd" --lcd "file:$1" --passes 3 || die "the Linux applet failed"
  [[ -f $1 ]] || die "the Linux applet wrote no frame"
}

# The Linux applet with the given clients, in start order (it lists processes by PID, so
# the last one started is the second client).
make_linux_references() {
  linux_frame "$REFS/ref-status.pgm"
  start_linux_client la "${ALPHA[@]}"; linux_frame "$REFS/ref-alpha-1.pgm"; stop_client la
  start_linux_client la "${ALPHA[@]}" --hp 500; linux_frame "$REFS/ref-alpha-hp500.pgm"; stop_client la
  start_linux_client lb "${BRAVO[@]}"; linux_frame "$REFS/ref-bravo-1.pgm"; stop_client lb
  start_linux_client ld "${DECOY[@]}"
  start_linux_client la "${ALPHA[@]}"; linux_frame "$REFS/ref-alpha-2.pgm"; stop_client la
  start_linux_client lb "${BRAVO[@]}"; linux_frame "$REFS/ref-bravo-2.pgm"; stop_client lb
  stop_client ld
}

# ---- cases --------------------------------------------------------------------------

windows_frame() {  # OUT [APPLET OPTIONS...]
  rm -f "$1"
  timeout 60 "$WINE" "$BUILD/qvo-lcd.exe" --lcd "file:$(win_path "$1")" --passes 3 "${@:2}"
}

test_formats() {
  local cases=("$I686/qvo-lcd.exe|PE32 executable (GUI) Intel 80386"
    "$I686/fake-client/qvo_client.exe|PE32 executable (console) Intel 80386"
    "$X86_64/qvo-lcd.exe|PE32+ executable (GUI) x86-64"
    "$X86_64/fake-client/qvo_client.exe|PE32+ executable (console) x86-64")
  local entry file expected seen
  for entry in "${cases[@]}"; do
    file=${entry%%|*} expected=${entry#*|}
    seen=$(file -b -- "$file")
    if [[ $seen == "$expected"* ]]; then pass "format of $file"; else fail "format of $file" "$seen"; fi
  done
}

test_status_page() {
  windows_frame "$WORK/status.pgm"
  check_frame "no client: the status page equals the Linux build's byte for byte" \
    "$WORK/status.pgm" "$REFS/ref-status.pgm" same_frame
}

# Starting the game through the applet is for Linux only: refused like a bad option, no LCD.
test_command_refused() {
  local code=0
  windows_frame "$WORK/launch.pgm" -- notepad.exe 2>/dev/null || code=$?
  if ((code == 2)) && [[ ! -e $WORK/launch.pgm ]]; then
    pass "-- COMMAND is refused on Windows with exit code 2"
  else
    fail "-- COMMAND is refused on Windows with exit code 2" "exit code $code"
  fi
}

# The Linux applet sees the Wine client as a process named qvo_client.exe and reads it.
test_linux_reads_wine_client() {
  local comm
  comm=$(cat "/proc/${CLIENT_PID[wa]}/comm" 2>/dev/null)
  if [[ $comm == qvo_client.exe ]]; then
    pass "the Wine client's /proc comm is qvo_client.exe"
  else
    fail "the Wine client's /proc comm is qvo_client.exe" "comm: '$comm'"
  fi
  linux_frame "$WORK/cross.pgm"
  check_frame "the Linux applet reads the Wine client" "$WORK/cross.pgm" "$REFS/ref-alpha-1.pgm"
}

# A copy of the applet with a DLL beside it, as the vendor's SDK is shipped. Returns the
# applet's exit code.
run_with_dll() {  # DLL DIR ENVIRONMENT-ASSIGNMENTS APPLET-OPTIONS...
  rm -rf "$2"
  mkdir -p "$2"
  cp "$BUILD/qvo-lcd.exe" "$1" "$2/"
  env $3 timeout 60 "$WINE" "$2/qvo-lcd.exe" --passes 3 "${@:4}"
}

run_with_standin() { run_with_dll "$BIN/LogitechLcd.dll" "$@"; }

expected_connected_log() {
  echo "LogiLcdInit 1 $APP_NAME"
  echo "LogiLcdIsConnected 1"
  local frame button
  for frame in 1 2 3; do
    echo "LogiLcdMonoSetBackground frame-$frame.pgm"
    echo "LogiLcdUpdate"
    for button in 1 2 4 8; do echo "LogiLcdIsButtonPressed $button"; done
  done
  echo "LogiLcdShutdown"
}

expected_unconnected_log() {  # ATTEMPTS
  local attempt
  for ((attempt = 0; attempt < $1; ++attempt)); do
    printf '%s\n' "LogiLcdInit 1 $APP_NAME" "LogiLcdIsConnected 1" "LogiLcdShutdown"
  done
}

check_log() {  # NAME LOG EXPECTED-TEXT
  local difference
  if difference=$(diff <(cat "$2" 2>/dev/null) <(printf '%s\n' "$3")); then
    pass "$1"
  else
    mapfile -t lines <<<"$difference"
    fail "$1" "calls.log against expected:" "${lines[@]}"
  fi
}

# With a client showing: the vendor DLL gets the same frames as the file backend.
test_vendor_dll() {
  local dir entry choice
  for choice in logitech auto; do
    dir=$WORK/vendor-$choice
    run_with_standin "$dir" "" --lcd "$choice"
    check_log "--lcd $choice: the vendor DLL's calls, in order" "$dir/calls.log" "$(expected_connected_log)"
    for entry in 1 2 3; do
      check_frame "--lcd $choice: vendor frame $entry equals the file backend's" \
        "$dir/frame-$entry.pgm" "$WORK/alpha-1.pgm"
    done
  done
  # Without an LCD: every pass tries again; auto falls back to g15daemon (absent here) and
  # then to the LCD window, which serves from then on.
  run_with_standin "$WORK/vendor-unplugged" LOGITECH_STANDIN_CONNECTED=0 --lcd logitech
  check_log "--lcd logitech without an LCD: init and shut down in every pass, no frame" \
    "$WORK/vendor-unplugged/calls.log" "$(expected_unconnected_log 3)"
  run_with_standin "$WORK/auto-unplugged" LOGITECH_STANDIN_CONNECTED=0
  check_log "auto without an LCD: the vendor DLL is asked once (the window then serves)" \
    "$WORK/auto-unplugged/calls.log" "$(expected_unconnected_log 1)"
}

# A line on the client's input changes its character while it runs.
send_to_client() { printf '%s\n' "$2" >"$WORK/$1.in"; }

test_live_change() {
  send_to_client wa "hp 500"
  windows_frame "$WORK/alpha-hp500.pgm"
  check_frame "a live change in the client shows on the next page" \
    "$WORK/alpha-hp500.pgm" "$REFS/ref-alpha-hp500.pgm"
  send_to_client wa "hp 300"
}

test_one_wine_client() {
  start_wine_client wa "${ALPHA[@]}"
  windows_frame "$WORK/alpha-1.pgm"
  check_frame "one Wine client: its stats page equals the Linux build's" \
    "$WORK/alpha-1.pgm" "$REFS/ref-alpha-1.pgm"
  test_linux_reads_wine_client
  test_vendor_dll
  test_faulty_dlls
  test_live_change
  stop_client wa
}

# The running Linux applet (as on a Linux desktop where the game runs under Wine): a Wine
# client that starts after it is found, and one that ends gives way to the status page.
test_linux_follows_wine_client() {
  local frame=$WORK/linux-live.pgm applet
  rm -f "$frame"
  "$LINUX/qvo-lcd" --lcd "file:$frame" --passes 900 &
  applet=$!
  check "the running Linux applet shows the status page" \
    wait_for_frame "$frame" "$REFS/ref-status.pgm" 10
  start_wine_client wa "${ALPHA[@]}"
  if wait_for_frame "$frame" "$REFS/ref-alpha-1.pgm" 15; then
    pass "a Wine client started late is found by the Linux applet"
  else
    fail_frames "a Wine client started late is found by the Linux applet" "$frame" "$REFS/ref-alpha-1.pgm"
  fi
  stop_client wa
  if wait_for_frame "$frame" "$REFS/ref-status.pgm" 15; then
    pass "the Wine client ends: the Linux applet shows the status page"
  else
    fail_frames "the Wine client ends: the Linux applet shows the status page" "$frame" "$REFS/ref-status.pgm"
  fi
  kill -TERM "$applet"
  wait_for_exit "$applet" 10
  local code=$?
  if ((code == 0)); then pass "the Linux applet ends on SIGTERM with exit code 0"; else fail "the Linux applet ends on SIGTERM with exit code 0" "exit code $code"; fi
}

# DLLs the applet cannot use: it must not crash, and must not call what it cannot call. A
# DLL with an entry point missing, one exported as data, or one for the other processor is
# passed over (no call at all). One with stdcall entry points pops its own arguments at 32
# bits: the applet puts its stack back, sees it after the first call and drops the DLL; at 64
# bits there is one convention and the DLL works.
test_faulty_dlls() {
  local variant dir code other=$X86_64
  [[ $FLAVOUR == win64 ]] && other=$I686
  for variant in without-shutdown update-as-data "other processor"; do
    dir=$WORK/faulty-${variant// /-}
    if [[ $variant == "other processor" ]]; then
      run_with_dll "$other/wine-tests/bin/LogitechLcd.dll" "$dir" "" --lcd logitech
    else
      run_with_dll "$BIN/$variant/LogitechLcd.dll" "$dir" "" --lcd logitech
    fi
    code=$?
    if ((code == 0)) && [[ ! -e $dir/calls.log && ! -e $dir/frame-1.pgm ]]; then
      pass "DLL $variant: passed over, no call, exit code 0"
    else
      fail "DLL $variant: passed over, no call, exit code 0" "exit code $code" \
        "calls: $(tr '\n' ';' <"$dir/calls.log" 2>/dev/null)"
    fi
  done
  dir=$WORK/faulty-stdcall
  run_with_dll "$BIN/stdcall/LogitechLcd.dll" "$dir" "" --lcd logitech
  code=$?
  check "DLL with stdcall entry points: the applet ends with exit code 0" [ "$code" = 0 ]
  if [[ $FLAVOUR == win64 ]]; then
    check_frame "DLL with stdcall entry points: one convention at 64 bits, the frames arrive" \
      "$dir/frame-3.pgm" "$WORK/alpha-1.pgm"
  else
    check_log "DLL with stdcall entry points: dropped after its first call" "$dir/calls.log" \
      "LogiLcdInit 1 $APP_NAME"
  fi
}

# Which of the two is second in the system's list shows in the frame; the index rules then
# show the first one when the second ends.
test_two_wine_clients() {
  start_wine_client wa "${ALPHA[@]}"
  start_wine_client wb "${BRAVO[@]}"
  local frame=$WORK/two.pgm shown="" name="two clients: the second in scan order is shown as client 2"
  rm -f "$frame"
  start_applet "" "$BUILD/qvo-lcd.exe" --lcd "file:$(win_path "$frame")"
  if wait_until 20 shows_second_of_two "$frame" >/dev/null; then
    shown=$(shows_second_of_two "$frame")
    pass "$name ($shown)"
    local first=alpha
    [[ $shown == alpha ]] && first=bravo
    test_soft_button "$shown" "$first"
    stop_client "w${shown:0:1}"
    if wait_for_frame "$frame" "$REFS/ref-$first-1.pgm" 10; then
      pass "the second client ends: the first is shown as client 1"
    else
      fail_frames "the second client ends: the first is shown as client 1" "$frame" "$REFS/ref-$first-1.pgm"
    fi
  else
    fail_frames "$name" "$frame" "$REFS/ref-bravo-2.pgm"
  fi
  test_polite_close
  stop_client wa
  stop_client wb
}

# Prints the name of the client that a frame shows as client 2, if any.
shows_second_of_two() {
  local name
  for name in alpha bravo; do
    if same_but_clock "$1" "$REFS/ref-$name-2.pgm"; then echo "$name"; return 0; fi
  done
  return 1
}

# Soft button 1 (the vendor's 0x1) held: the page after the first steps back to client 1.
test_soft_button() {  # SECOND-NAME FIRST-NAME
  local dir=$WORK/vendor-button
  run_with_standin "$dir" LOGITECH_STANDIN_PRESSED=0x1 --lcd logitech
  check_frame "button 1 held: the first page shows client 2" "$dir/frame-1.pgm" "$REFS/ref-$1-2.pgm"
  check_frame "button 1 held: the next page shows client 1" "$dir/frame-2.pgm" "$REFS/ref-$2-1.pgm"
}

# An applet that runs until it is closed (at most 90 s).
start_applet() {  # ENVIRONMENT-ASSIGNMENTS EXE APPLET-OPTIONS...
  env $1 "$WINE" "$2" --passes 900 "${@:3}" &
  APPLET_PID=$!
}

# taskkill without /F closes the applet's windows: the loop ends. Returns the exit code.
stop_applet() {
  timeout 30 "$WINE" taskkill /IM qvo-lcd.exe >/dev/null 2>&1
  wait_for_exit "$APPLET_PID" 10
  local code=$?
  APPLET_PID=""
  return $code
}

test_polite_close() {
  stop_applet
  local code=$?
  if ((code == 0)); then pass "taskkill ends the applet with exit code 0"; else fail "taskkill ends the applet with exit code 0" "exit code $code"; fi
}

# Copies of the client under other names are no clients, beside a real one or alone: one
# differs only in case (so it is opened and named from its modules), one by an added
# extension (ruled out by its image name alone).
test_renamed_clients() {
  local dir=$WORK/renamed name keys=()
  mkdir -p "$dir"
  for name in QVO_CLIENT.EXE qvo_client.exe.bak; do
    cp "$BUILD/fake-client/qvo_client.exe" "$dir/$name"
    start_client "renamed-$name" "$WINE" "$dir/$name" "${ALPHA[@]}"
    keys+=("renamed-$name")
  done
  start_wine_client wb "${BRAVO[@]}"
  windows_frame "$WORK/renamed-beside.pgm"
  check_frame "renamed copies beside a client: only the client is found" \
    "$WORK/renamed-beside.pgm" "$REFS/ref-bravo-1.pgm"
  stop_client wb
  windows_frame "$WORK/renamed-alone.pgm"
  check_frame "renamed copies alone: no client, the status page" \
    "$WORK/renamed-alone.pgm" "$REFS/ref-status.pgm" same_frame
  for name in "${keys[@]}"; do stop_client "$name"; done
}

# Without DirectDraw or DirectInput: one box with the exact title and text, then exit 0,
# and the LCD untouched. With both: no box.
test_message_box() {
  local entry override expected frame output
  for entry in "ddraw=d|$BOX_LINE" "dinput=d|$BOX_LINE" "|"; do
    override=${entry%%|*} expected=${entry#*|}
    frame=$WORK/box-${override:-none}.pgm
    rm -f "$frame"
    output=$(WINEDLLOVERRIDES=$override timeout 60 "$WINE" "$BIN/box_watcher.exe" \
      "$(win_path "$BUILD/qvo-lcd.exe")" --lcd "file:$(win_path "$frame")" --passes 3 | tr -d '\r')
    local boxes
    boxes=$(grep '^box:' <<<"$output")
    local name="DirectX present"
    [[ -n $override ]] && name="DirectX without ${override%=d}"
    if [[ $boxes == "$expected" ]] && grep -qx 'exit: 0' <<<"$output"; then
      pass "$name: ${expected:-no box}, exit code 0"
    else
      mapfile -t lines <<<"$output"
      fail "$name: ${expected:-no box}, exit code 0" "${lines[@]}"
    fi
    if [[ -n $override ]]; then
      check "$name: no frame is drawn" [ ! -e "$frame" ]
    else
      check "$name: the loop runs and draws" [ -e "$frame" ]
    fi
  done
}

# ---- g15daemon through Winsock ------------------------------------------------------

# The virtual keyboard's picture (P4, 1 = lit) as frame_art draws a PGM.
pbm_art() {
  [[ -f $1 ]] || { echo "(no frame: $1)"; return; }
  tail -c $((WIDTH / 8 * 43)) -- "$1" | od -An -v -tu1 -w$((WIDTH / 8)) |
    awk '{ row = ""; for (i = 1; i <= NF; ++i) for (bit = 7; bit >= 0; --bit) row = row (int($i / 2 ^ bit) % 2 ? "#" : "."); print row }'
}

# Art with the clock (columns 124..158 of rows 1..8) blanked.
without_clock() {
  awk 'NR >= 2 && NR <= 9 { $0 = substr($0, 1, 124) sprintf("%35s", "") substr($0, 160) } { print }'
}

daemon_shows() {  # PBM REFERENCE-PGM
  [[ $(pbm_art "$1" | without_clock) == "$(frame_art "$2" | without_clock)" ]]
}

check_daemon_page() {  # NAME [REFERENCE-PGM]
  local lcd=$SANDBOX_DIR/lcd.pbm ref=${2:-$REFS/ref-alpha-1.pgm}
  if wait_until 15 daemon_shows "$lcd" "$ref"; then
    pass "$1"
  else
    local seen expected
    mapfile -t seen < <(pbm_art "$lcd")
    mapfile -t expected < <(frame_art "$ref")
    fail "$1" "the daemon's LCD:" "${seen[@]}" "expected:" "${expected[@]}"
  fi
}

# The name of the client the daemon's LCD shows as client 2 of two.
daemon_shows_second() {
  local name
  for name in alpha bravo; do
    if daemon_shows "$SANDBOX_DIR/lcd.pbm" "$REFS/ref-$name-2.pgm"; then echo "$name"; return 0; fi
  done
  return 1
}

press_keys() {  # BITS
  printf '%s\n' "$1" >"$SANDBOX_DIR/keys.new" && mv "$SANDBOX_DIR/keys.new" "$SANDBOX_DIR/keys"
}

# L2 pressed on the keyboard reaches the applet as the daemon's native key word (8 bytes on
# amd64, whatever the applet's own word size), and steps back to client 1.
test_daemon_key() {
  start_wine_client wb "${BRAVO[@]}"
  local shown first=alpha
  if ! wait_until 15 daemon_shows_second >/dev/null; then
    fail "g15daemon: a second client is shown as client 2"
    stop_client wb
    return
  fi
  shown=$(daemon_shows_second)
  [[ $shown == alpha ]] && first=bravo
  press_keys 0x800000
  sleep 0.5
  press_keys 0
  check_daemon_page "g15daemon: L2 steps back to client 1" "$REFS/ref-$first-1.pgm"
  stop_client wb
}

sandbox() { timeout 30 "$SOURCE/tests/support/g15daemon-sandbox.sh" "$@" >/dev/null; }

# The real daemon (its keyboard a stand-in) on 127.0.0.1:15550, reached through Winsock.
test_g15daemon() {
  SANDBOX_DIR=$WORK/g15daemon
  rm -rf "$SANDBOX_DIR"
  mkdir -p "$SANDBOX_DIR/auto"
  if ! sandbox start "$SANDBOX_DIR" "$LINUX/tests/support/virtual_g15"; then
    fail "g15daemon: the sandboxed daemon starts"
    SANDBOX_DIR=""
    return
  fi
  start_wine_client wa "${ALPHA[@]}"
  start_applet "" "$BUILD/qvo-lcd.exe" --lcd g15daemon
  check_daemon_page "--lcd g15daemon: the daemon's LCD shows the stats page"
  test_daemon_key
  stop_applet
  check "the applet gone, the daemon shows its own screen again" \
    wait_until 10 eval '! daemon_shows "$SANDBOX_DIR/lcd.pbm" "$REFS/ref-alpha-1.pgm"'
  # The vendor DLL is there but without an LCD: auto gives the page to the daemon.
  cp "$BUILD/qvo-lcd.exe" "$BIN/LogitechLcd.dll" "$SANDBOX_DIR/auto/"
  start_applet LOGITECH_STANDIN_CONNECTED=0 "$SANDBOX_DIR/auto/qvo-lcd.exe"
  check_daemon_page "auto: the vendor DLL without an LCD gives way to g15daemon"
  stop_applet
  check_log "auto: the vendor DLL was asked once" "$SANDBOX_DIR/auto/calls.log" \
    "$(expected_unconnected_log 1)"
  stop_client wa
  sandbox stop "$SANDBOX_DIR" || fail "g15daemon: the sandboxed daemon stops"
  SANDBOX_DIR=""
}

# The Windows applet has no console, so it refuses the terminal preview before it starts.
test_refused_terminal() {
  local errors=$WORK/refused.err code=0
  timeout 60 "$WINE" "$BUILD/qvo-lcd.exe" --lcd terminal >/dev/null 2>"$errors" || code=$?
  if ((code == 2)) && grep -q -- "--lcd terminal is not available" "$errors"; then
    pass "--lcd terminal is refused with exit code 2"
  else
    fail "--lcd terminal is refused with exit code 2" "exit code $code: $(head -1 "$errors")"
  fi
}

# The gauge texts and bars of a table of ties and large values, as the Linux build makes them.
test_gauge_texts() {
  local expected seen difference
  expected=$("$LINUX/tests/windows/qvo_gauge_texts")
  seen=$(timeout 60 "$WINE" "$BUILD/tests/windows/qvo_gauge_texts.exe" | tr -d '\r')
  if [[ -n $expected && $seen == "$expected" ]]; then
    pass "gauge texts and bars equal the Linux build's ($(wc -l <<<"$expected") cases)"
  else
    mapfile -t difference < <(diff <(echo "$expected") <(echo "$seen") | head -20)
    fail "gauge texts and bars equal the Linux build's" "value maximum text bar (< Linux, > $FLAVOUR):" "${difference[@]}"
  fi
}

# Every case for the build of the current flavour, in its own prefix.
run_cases() {
  prepare_prefix
  test_refused_terminal
  test_gauge_texts
  test_status_page
  test_command_refused
  test_one_wine_client
  test_linux_follows_wine_client
  test_two_wine_clients
  test_renamed_clients
  test_message_box
  test_g15daemon
  test_lcd_window
  timeout 20 "$WINESERVER" -k 2>/dev/null
}

# The 32-bit half needs a kernel that runs 32-bit programs; without one it is skipped, and
# says so where nobody can miss it.
can_run_32bit() {
  local why code
  why=$("$SOURCE/tests/windows/probe-32bit.sh" "$WINE32")
  code=$?
  ((code == 77)) && { SKIPPED_32=$why; return 1; }
  ((code == 0)) || die "$why"
}

# The probe itself must tell a program this kernel cannot run from one it can: an ELF for
# another machine (e_machine patched to ARM) is refused with "Exec format error" anywhere.
test_probe() {
  local foreign=$REFS/foreign-machine code
  cp /bin/true "$foreign"
  printf '\x28\x00' | dd of="$foreign" bs=1 seek=18 conv=notrunc status=none
  "$SOURCE/tests/windows/probe-32bit.sh" "$foreign" >/dev/null
  code=$?
  check "the 32-bit probe reports a program the kernel refuses as skipped (77)" [ "$code" = 77 ]
  "$SOURCE/tests/windows/probe-32bit.sh" /bin/true >/dev/null
  check "the 32-bit probe reports a program the kernel runs as runnable (0)" [ "$?" = 0 ]
}

report_skipped_32bit() {
  echo
  echo "************************************************************************************"
  echo "SKIPPED: every [win32] case (the i686 applet and fake client under wine32)."
  echo "  $SKIPPED_32"
  echo "  Nothing of the 32-bit build was run; it was only built and its format checked."
  echo "************************************************************************************"
}

main() {
  require_builds
  mkdir -p "$REFS"
  trap cleanup EXIT
  WORK=$REFS
  test_formats
  test_probe
  make_linux_references
  use_flavour win32 && build_helpers
  use_flavour win64 && build_helpers
  if [[ " ${FLAVOURS[*]} " == *" win64 "* ]]; then
    run_cases
  fi
  if [[ " ${FLAVOURS[*]} " == *" win32 "* ]] && can_run_32bit; then
    use_flavour win32
    run_cases
  fi
  FLAVOUR=""
  [[ -n $SKIPPED_32 ]] && report_skipped_32bit
  echo
  echo "$PASSED passed, $FAILED failed${SKIPPED_32:+, the 32-bit cases SKIPPED}"
  ((FAILED == 0)) || exit 1
  [[ -z $SKIPPED_32 ]] || exit 77
}

main
