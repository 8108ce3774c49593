#!/usr/bin/env bash
# The Windows build under Wine. The 64-bit applet and fake client run under wine64 (this
# machine cannot run 32-bit code: the i686 build is only checked for its format). The Linux
# build is the reference: given the same character, both draw the same frame.
#
#   tests/windows/run-wine-tests.sh BUILD_DIR LINUX_BUILD_DIR [I686_BUILD_DIR]
#
# BUILD_DIR is the mingw-x86_64 build, LINUX_BUILD_DIR the default Linux build, and
# I686_BUILD_DIR the mingw-i686 build (default: mingw-i686 beside BUILD_DIR). The Wine
# prefix and every file live in BUILD_DIR/wine-tests. Needs root (a PID namespace of its own;
# the Linux applet reads a Wine process's memory). Ends with "N passed, N failed"; exits
# non-zero on any failure.
set -uo pipefail

(($# == 2 || $# == 3)) || { echo "usage: $0 BUILD_DIR LINUX_BUILD_DIR [I686_BUILD_DIR]" >&2; exit 2; }
# The Linux applet looks at every process of the machine: a private PID namespace keeps
# other fake clients out, and ends whatever is left of ours when the script ends.
if [[ -z ${QVO_WINE_TESTS_ISOLATED:-} ]]; then
  QVO_WINE_TESTS_ISOLATED=1 exec unshare --pid --fork --mount-proc -- "$0" "$@"
fi
BUILD=$(realpath -- "$1")
LINUX=$(realpath -- "$2")
I686=$(realpath -m -- "${3:-$BUILD/../mingw-i686}")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$BUILD/wine-tests
BIN=$WORK/bin
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
CC=x86_64-w64-mingw32-gcc-posix
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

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
declare -A CLIENT_PID CLIENT_WRITER
APPLET_PID=""
SANDBOX_DIR=""

die() { echo "run-wine-tests: $*" >&2; exit 1; }
pass() { echo "ok   - $1"; PASSED=$((PASSED + 1)); }
# fail NAME [DETAIL LINES...]
fail() {
  echo "FAIL - $1"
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
  wait_until 30 grep -qs '^ready' "$out" || die "fake client $key did not start: $(cat "$out")"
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
  timeout 20 "$WINESERVER" -w 2>/dev/null || timeout 20 "$WINESERVER" -k 2>/dev/null
}

# ---- set-up -------------------------------------------------------------------------

require_builds() {
  local file
  for file in "$BUILD/qvo-lcd.exe" "$BUILD/fake-client/qvo_client.exe" "$LINUX/qvo-lcd" \
      "$LINUX/fake-client/qvo_client.exe" "$I686/qvo-lcd.exe" "$I686/fake-client/qvo_client.exe" \
      "$LINUX/tests/support/virtual_g15/libg15.so.1" "$WINE" "$WINESERVER"; do
    [[ -f $file ]] || die "missing: $file"
  done
}

build_helpers() {
  mkdir -p "$BIN"
  local flags=(-std=c11 -O2 -Wall -Wextra -Wpedantic -Werror)
  timeout 120 "$CC" "${flags[@]}" -o "$BIN/box_watcher.exe" "$SOURCE/tests/windows/box_watcher.c" ||
    die "cannot build box_watcher.exe"
  timeout 120 "$CC" "${flags[@]}" -shared -static-libgcc -o "$BIN/LogitechLcd.dll" \
    "$SOURCE/tests/windows/logitech_lcd_standin.c" || die "cannot build LogitechLcd.dll"
}

# shellcheck source=tests/windows/wine-prefix.sh
source "$SOURCE/tests/windows/wine-prefix.sh"

# ---- Linux references ---------------------------------------------------------------

linux_frame() {  # OUT: one run of the Linux applet over whatever clients run now
  rm -f "$1"
  timeout 20 "$LINUX/qvo-lcd" --lcd "file:$1" --passes 3 || die "the Linux applet failed"
  [[ -f $1 ]] || die "the Linux applet wrote no frame"
}

# The Linux applet with the given clients, in start order (it lists processes by PID, so
# the last one started is the second client).
make_linux_references() {
  linux_frame "$WORK/ref-status.pgm"
  start_linux_client la "${ALPHA[@]}"; linux_frame "$WORK/ref-alpha-1.pgm"; stop_client la
  start_linux_client lb "${BRAVO[@]}"; linux_frame "$WORK/ref-bravo-1.pgm"; stop_client lb
  start_linux_client ld "${DECOY[@]}"
  start_linux_client la "${ALPHA[@]}"; linux_frame "$WORK/ref-alpha-2.pgm"; stop_client la
  start_linux_client lb "${BRAVO[@]}"; linux_frame "$WORK/ref-bravo-2.pgm"; stop_client lb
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
    "$BUILD/qvo-lcd.exe|PE32+ executable (GUI) x86-64"
    "$BUILD/fake-client/qvo_client.exe|PE32+ executable (console) x86-64")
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
    "$WORK/status.pgm" "$WORK/ref-status.pgm" same_frame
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
  check_frame "the Linux applet reads the Wine client" "$WORK/cross.pgm" "$WORK/ref-alpha-1.pgm"
}

# A copy of the applet with the stand-in DLL beside it, as the vendor's SDK is shipped.
run_with_standin() {  # DIR ENVIRONMENT-ASSIGNMENTS APPLET-OPTIONS...
  rm -rf "$1"
  mkdir -p "$1"
  cp "$BUILD/qvo-lcd.exe" "$BIN/LogitechLcd.dll" "$1/"
  env $2 timeout 60 "$WINE" "$1/qvo-lcd.exe" --passes 3 "${@:3}"
}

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
  # then waits a few seconds before it asks anyone again.
  run_with_standin "$WORK/vendor-unplugged" LOGITECH_STANDIN_CONNECTED=0 --lcd logitech
  check_log "--lcd logitech without an LCD: init and shut down in every pass, no frame" \
    "$WORK/vendor-unplugged/calls.log" "$(expected_unconnected_log 3)"
  run_with_standin "$WORK/auto-unplugged" LOGITECH_STANDIN_CONNECTED=0
  check_log "auto without an LCD: one attempt, then a pause" \
    "$WORK/auto-unplugged/calls.log" "$(expected_unconnected_log 1)"
}

test_one_wine_client() {
  start_wine_client wa "${ALPHA[@]}"
  windows_frame "$WORK/alpha-1.pgm"
  check_frame "one Wine client: its stats page equals the Linux build's" \
    "$WORK/alpha-1.pgm" "$WORK/ref-alpha-1.pgm"
  test_linux_reads_wine_client
  test_vendor_dll
  stop_client wa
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
    if wait_for_frame "$frame" "$WORK/ref-$first-1.pgm" 10; then
      pass "the second client ends: the first is shown as client 1"
    else
      fail_frames "the second client ends: the first is shown as client 1" "$frame" "$WORK/ref-$first-1.pgm"
    fi
  else
    fail_frames "$name" "$frame" "$WORK/ref-bravo-2.pgm"
  fi
  test_polite_close
  stop_client wa
  stop_client wb
}

# Prints the name of the client that a frame shows as client 2, if any.
shows_second_of_two() {
  local name
  for name in alpha bravo; do
    if same_but_clock "$1" "$WORK/ref-$name-2.pgm"; then echo "$name"; return 0; fi
  done
  return 1
}

# Soft button 1 (the vendor's 0x1) held: the page after the first steps back to client 1.
test_soft_button() {  # SECOND-NAME FIRST-NAME
  local dir=$WORK/vendor-button
  run_with_standin "$dir" LOGITECH_STANDIN_PRESSED=0x1 --lcd logitech
  check_frame "button 1 held: the first page shows client 2" "$dir/frame-1.pgm" "$WORK/ref-$1-2.pgm"
  check_frame "button 1 held: the next page shows client 1" "$dir/frame-2.pgm" "$WORK/ref-$2-1.pgm"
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
    "$WORK/renamed-beside.pgm" "$WORK/ref-bravo-1.pgm"
  stop_client wb
  windows_frame "$WORK/renamed-alone.pgm"
  check_frame "renamed copies alone: no client, the status page" \
    "$WORK/renamed-alone.pgm" "$WORK/ref-status.pgm" same_frame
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

check_daemon_page() {  # NAME
  local lcd=$SANDBOX_DIR/lcd.pbm ref=$WORK/ref-alpha-1.pgm
  if wait_until 15 daemon_shows "$lcd" "$ref"; then
    pass "$1"
  else
    local seen expected
    mapfile -t seen < <(pbm_art "$lcd")
    mapfile -t expected < <(frame_art "$ref")
    fail "$1" "the daemon's LCD:" "${seen[@]}" "expected:" "${expected[@]}"
  fi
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
  stop_applet
  check "the applet gone, the daemon shows its own screen again" \
    wait_until 10 eval '! daemon_shows "$SANDBOX_DIR/lcd.pbm" "$WORK/ref-alpha-1.pgm"'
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

main() {
  require_builds
  mkdir -p "$WORK"
  trap cleanup EXIT
  test_formats
  build_helpers
  make_linux_references
  prepare_prefix
  test_status_page
  test_command_refused
  test_one_wine_client
  test_two_wine_clients
  test_renamed_clients
  test_message_box
  test_g15daemon
  echo
  echo "$PASSED passed, $FAILED failed"
  ((FAILED == 0))
}

main
