# Sourced by run-wine-tests.sh: the "LCD-Display Simulation" window (--lcd window, and auto
# with no LCD software and no daemon) on a virtual X display (Xvfb), read back with xwd and
# driven with xdotool. Uses the sourcing script's helpers (pass, fail, check, wait_until,
# running, start_client, stop_client, start_applet, frame_art, without_clock) and its
# WINE, WINESERVER, BUILD, WORK, REFS, ALPHA and BRAVO.

readonly WINDOW_TITLE="LCD-Display Simulation"
# The LCD's colours in the window (red green blue): the pale backlight and the lit pixels.
readonly WINDOW_PAPER="198 214 226" WINDOW_INK="18 24 44"
XVFB_PID="" WINDOW=""

# The prefix's display settings, in one import: Wine's X11 driver or the null one that every
# other case uses, windows unmanaged (no window manager runs on the virtual display, so Wine
# draws the title bars itself and waits for none), and the display scaling in DPI. The Wine
# server takes them when it starts again.
use_display_settings() {  # x11|null DPI
  local file=$WORK/display-settings.reg
  timeout 20 "$WINESERVER" -k 2>/dev/null
  touch "$WINEPREFIX/qvo-window-settings"
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Wine\Drivers]' "\"Graphics\"=\"$1\"" '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' '' \
    '[HKEY_CURRENT_USER\Control Panel\Desktop]' "\"LogPixels\"=dword:$(printf %08x "$2")" >"$file"
  timeout 60 "$WINE" reg import "$(win_path "$file")" >/dev/null 2>&1 ||
    fail "the prefix's display settings: $1 driver at $2 DPI"
  timeout 20 "$WINESERVER" -w 2>/dev/null
  [[ $1 == null ]] && rm -f "$WINEPREFIX/qvo-window-settings"
  # On the display, one server for all cases: a cold start of Wine's X11 side is the slowest
  # part of a case under emulation.
  [[ $1 == x11 ]] && "$WINESERVER" -p
}

# A virtual display of our own (the namespaces keep its socket ours), with the X11 driver at
# 96 DPI.
start_display() {
  local number=$WORK/xvfb.display
  use_display_settings x11 96
  rm -f "$number"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$number" 2>/dev/null &
  XVFB_PID=$!
  wait_until 20 grep -qs '[0-9]' "$number" || return 1
  export DISPLAY=":$(tr -dc 0-9 <"$number")"
}

stop_display() {
  timeout 20 "$WINESERVER" -k 2>/dev/null
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
  unset DISPLAY
  use_display_settings null 96
}

find_window() { WINDOW=$(xdotool search --name "^$WINDOW_TITLE\$" 2>/dev/null | head -1) && [[ -n $WINDOW ]]; }

# "box X Y SCALE" (where the page lies in the window, each LCD pixel a SCALE x SCALE square)
# and the LCD's art as frame_art draws it; "no page" or "size W H" when the LCD's colours do
# not make one whole-number-scaled page. Squares of mixed or other colours show as "?".
window_art() {
  xwd -silent -id "$WINDOW" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtoplainpnm 2>/dev/null |
    awk -v paper="$WINDOW_PAPER" -v ink="$WINDOW_INK" -f "$SOURCE/tests/windows/screen_art.awk"
}

# The window shows REFERENCE at SCALE (default 2), pixel for pixel (clock aside with "clock").
window_shows() {  # REFERENCE-PGM [clock|exact] [SCALE]
  local art
  art=$(window_art)
  [[ $(head -1 <<<"$art") == "box "*" ${3:-2}" ]] || return 1
  if [[ ${2:-} == clock ]]; then
    [[ $(tail -n +2 <<<"$art" | without_clock) == "$(frame_art "$1" | without_clock)" ]]
  else
    [[ $(tail -n +2 <<<"$art") == "$(frame_art "$1")" ]]
  fi
}

check_window() {  # NAME REFERENCE-PGM [clock|exact] [SCALE]
  if wait_until 15 window_shows "$2" "${3:-}" "${4:-}"; then pass "$1"; return; fi
  local seen expected
  mapfile -t seen < <(window_art)
  mapfile -t expected < <(frame_art "$2")
  fail "$1" "the window (${seen[0]:-nothing}):" "${seen[@]:1}" "expected:" "${expected[@]}"
}

# Where the page lies in the window: X Y.
page_corner() { window_art | awk 'NR == 1 && $1 == "box" { print $2, $3 }'; }

# Soft button N's middle: the row of buttons under the page at 2x and 96 DPI (client area:
# page at 8,8; buttons of 40 at 36 + 48 * (N - 1), 24 high at 102).
click_soft_button() {  # N
  local x y
  read -r x y < <(page_corner)
  xdotool mousemove --window "$WINDOW" $((x + 48 * $1)) $((y + 106)) click 1
}

# "Config" at 2x: the last button of the row, 64 wide after a double gap.
click_config() {
  local x y
  read -r x y < <(page_corner)
  xdotool mousemove --window "$WINDOW" $((x + 260)) $((y + 106)) click 1
}

window_size() { xdotool getwindowgeometry "$WINDOW" | awk '/Geometry/ { print $2 }'; }

# Drags the bottom right corner of the window by DX DY in one move. (Wine's sizing loop adds
# each move to the size it last got back, snapped: steps would add up.)
drag_corner() {  # DX DY
  local width height
  IFS=x read -r width height < <(window_size)
  xdotool mousemove --window "$WINDOW" $((width - 2)) $((height - 2)) mousedown 1
  sleep 0.3
  xdotool mousemove_relative -- "$1" "$2"
  sleep 0.3
  xdotool mouseup 1
}

# "Config" sets the size; a window dragged to a size between two scales takes the one that
# fits, never a fraction of one.
test_window_sizes() {
  local twice
  twice=$(window_size)
  click_config
  sleep 0.5
  xdotool key 3
  check_window "window: Config, 3: the page at 3x, pixel for pixel" "$REFS/ref-status.pgm" exact 3
  drag_corner -100 -30
  check_window "window: its corner dragged between 3x and 2x: the page at 2x, pixel for pixel" \
    "$REFS/ref-status.pgm" exact 2
  check "window: the dragged window takes the size of 2x again ($twice)" wait_until 5 eval '[[ $(window_size) == "$twice" ]]'
}

# The close box at the right end of the title bar that Wine draws.
click_close_box() {
  local width
  width=$(xdotool getwindowgeometry "$WINDOW" | awk '/Geometry/ { split($2, size, "x"); print size[1] }')
  xdotool mousemove --window "$WINDOW" $((width - 11)) 11 click 1
}

milliseconds() { echo $(($(date +%s%N) / 1000000)); }

# The applet's exit code when it ends within MS milliseconds, else 124 (then it is killed).
exit_within() {  # PID MS
  local deadline=$(($(milliseconds) + $2))
  while running "$1"; do
    (($(milliseconds) < deadline)) || { kill -KILL "$1" 2>/dev/null; wait "$1" 2>/dev/null; return 124; }
    sleep 0.05
  done
  wait "$1"
}

# A guard against a hang only: under software emulation (tests/drivers/ia32-vm.sh) the first window
# of a Wine server on the X display took over 30 s.
start_window_applet() {  # EXE APPLET-OPTIONS...
  start_applet "" "$@"
  wait_until 180 find_window
}

# Ends the applet by ACTION (a command), then expects exit code 0 within a second.
check_window_end() {  # NAME ACTION...
  "${@:2}"
  exit_within "$APPLET_PID" 1000
  local code=$?
  APPLET_PID=""
  if ((code == 0)); then pass "$1"; else fail "$1" "exit code $code (124: still running after 1 s)"; fi
}

# Which of two clients the window shows as client 2.
window_shows_second() {
  local name
  for name in alpha bravo; do
    if window_shows "$REFS/ref-$name-2.pgm" clock; then echo "$name"; return 0; fi
  done
  return 1
}

# Buttons and keys 1 and 2 step between two clients, as the LCD's soft buttons do.
test_window_buttons() {
  local second first=alpha entry action label expected
  start_wine_client wb "${BRAVO[@]}"
  if ! wait_until 15 window_shows_second >/dev/null; then
    fail "two clients: the window shows the second as client 2"
    stop_client wb
    return
  fi
  second=$(window_shows_second)
  [[ $second == alpha ]] && first=bravo
  pass "two clients: the window shows the second ($second) as client 2"
  for entry in "click_soft_button 1|a click on button 1|$first-1" \
      "click_soft_button 2|a click on button 2|$second-2" "xdotool key 1|the key 1|$first-1" \
      "xdotool key 2|the key 2|$second-2"; do
    IFS='|' read -r action label expected <<<"$entry"
    $action
    check_window "window: $label shows client ${expected#*-}" "$REFS/ref-$expected.pgm" clock
  done
  stop_client wb
}

test_window_pages() {
  if ! start_window_applet "$BUILD/qvo-lcd.exe" --lcd window; then
    fail "--lcd window: a window titled \"$WINDOW_TITLE\" appears"
    stop_applet >/dev/null
    return
  fi
  check_window "--lcd window: the status page at 2x, pixel for pixel" "$REFS/ref-status.pgm"
  start_wine_client wa "${ALPHA[@]}"
  check_window "--lcd window: a client's stats page at 2x, pixel for pixel" "$REFS/ref-alpha-1.pgm" clock
  test_window_buttons
  stop_client wa
  check_window_end "window: Escape ends the applet with exit code 0 within a second" xdotool key Escape
}

# A double-click with no LCD software and no daemon: auto falls back to the window.
test_window_auto() {
  local dir=$WORK/auto-window
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$BUILD/qvo-lcd.exe" "$dir/"
  if ! start_window_applet "$dir/qvo-lcd.exe"; then
    fail "auto without LCD software or daemon: the window appears"
    stop_applet >/dev/null
    return
  fi
  check_window "auto without LCD software or daemon: the window shows the status page" "$REFS/ref-status.pgm"
  test_window_sizes
  check_window_end "window: its close box ends the applet with exit code 0 within a second" click_close_box
}

# Milliseconds from the window's appearance to the end of an applet that runs PASSES passes;
# with "drag", the title bar is held and moved all the while (Windows' modal move loop). Prints
# "MS" and, when dragged, "moved" if the window moved and "held" if the applet ended while the
# button was still down.
timed_passes() {  # PASSES [drag]
  start_window_applet "$BUILD/qvo-lcd.exe" --lcd window --passes "$1" || { echo "no window"; return; }
  local start step before after
  start=$(milliseconds)
  before=$(xdotool getwindowgeometry "$WINDOW" | awk '/Position/ { print $2 }')
  [[ ${2:-} == drag ]] && xdotool mousemove --window "$WINDOW" 100 10 mousedown 1
  step=0
  while running "$APPLET_PID" && ((step < 300)); do
    if [[ ${2:-} == drag ]]; then
      xdotool mousemove_relative -- 1 1
      ((step == 5)) && after=$(xdotool getwindowgeometry "$WINDOW" | awk '/Position/ { print $2 }')
    fi
    sleep 0.05
    step=$((step + 1))
  done
  local elapsed=$(($(milliseconds) - start))
  [[ ${2:-} == drag ]] && xdotool mouseup 1
  wait "$APPLET_PID"
  APPLET_PID=""
  printf '%s' "$elapsed"
  [[ ${2:-} == drag && $after != "$before" ]] && printf ' moved'
  [[ ${2:-} == drag && $step -lt 300 ]] && printf ' held'
  echo
}

# A single-threaded window would stop the passes until the button is let go (15 s and more
# here): the applet must end while the drag goes on, at about the pace it keeps at rest (the
# margin is for xdotool, which shares the processors under emulation).
test_window_drag_pace() {
  local passes=30 rest drag
  rest=$(timed_passes $passes)
  drag=$(timed_passes $passes drag)
  local name="window dragged: the passes keep their pace ($passes passes: ${rest%% *} ms at rest, ${drag%% *} ms dragged)"
  if [[ $drag == *" moved held" && $rest =~ ^[0-9]+$ ]] && ((${drag%% *} * 2 <= rest * 3 + 2000)); then
    pass "$name"
  else
    fail "$name" "at rest: $rest" "dragged: $drag (expected: moved held, at most 1.5 x the time at rest + 1 s)"
  fi
}

# At 150 % display scaling the page keeps about its size on screen: 3x, still whole pixels.
# (Wine draws windows that are not DPI aware unscaled too, so this shows the scale that follows
# the monitor's DPI, not the awareness itself.)
test_window_dpi() {
  use_display_settings x11 144
  if start_window_applet "$BUILD/qvo-lcd.exe" --lcd window; then
    check_window "window at 150 % display scaling (144 DPI): the page at 3x, pixel for pixel" \
      "$REFS/ref-status.pgm" exact 3
  else
    fail "window at 150 % display scaling: the window appears"
  fi
  stop_applet >/dev/null
}

test_lcd_window() {
  if ! start_display; then
    fail "window: the virtual X display starts"
    return
  fi
  test_window_pages
  test_window_auto
  test_window_drag_pace
  test_window_dpi
  stop_display
}
