#!/usr/bin/env bash
# The session page in the terminal preview, driven as a user would in tmux: key 3 switches
# from the stats page to the session page and back, and its numbers move as the fake client
# gains experience (its 'gain' command).
# Usage: session_page_test.sh APPLET FAKE_CLIENT EXPECTED_ART
set -euo pipefail
applet=$1 fake_client=$2 expected_art=$3
session="qvo-session-$$"
source "$(dirname "$0")/support/tmux_session.sh"

# Lines FIRST..LAST of the LCD's 22 art lines (2 pixel rows a line), columns up to WIDTH: on
# the screen (under its title line) and as the applet should draw them.
# sed counts characters in this locale, where cut would count bytes.
columns() { sed -E "s/^(.{$1}).*/\1/; s/ *$//"; }
screen_rows() { tmux capture-pane -p -t "$session" | sed -n "$(($1 + 1)),$(($2 + 1))p" | columns "$3"; }
wanted_rows() { local f=$1 l=$2 w=$3; shift 3; "$expected_art" "$@" | sed -n "${f},${l}p" | columns "$w"; }

# Waits until lines FIRST..LAST (columns up to WIDTH) show the page given, or, with "not",
# until they no longer do.
wait_for_rows() {
  local negate=false
  if [[ $1 == not ]]; then negate=true; shift; fi
  local first=$1 last=$2 width=$3; shift 3
  local want; want=$(wanted_rows "$first" "$last" "$width" "$@")
  for _ in $(seq 80); do
    local seen; seen=$(screen_rows "$first" "$last" "$width")
    if [[ $negate == false && $seen == "$want" ]] || [[ $negate == true && $seen != "$want" ]]; then
      return 0
    fi
    sleep 0.1
  done
  diff <(echo "$want") <(screen_rows "$first" "$last" "$width") || true
  echo "--- wanted:"; echo "$want"
  fail "lines $first-$last: $($negate && echo "still ")not as $*"
}

# Name, rule and labels: the left 50 columns (100 pixels), left of every figure and the clock.
wait_for_session_page() { wait_for_rows 1 22 50 session Alpha - - 0 0; }
wait_for_stats_page() { wait_for_rows 1 22 60 stats Alpha 1; }
# The row of levels gained, whole.
wait_for_levels() { wait_for_rows 18 21 80 session Alpha - - 0 "$1"; }

mkfifo "$work/Alpha.in"
tmux -u new-session -d -s "$session" -x 100 -y 30 "$applet" --lcd terminal
"$fake_client" --name Alpha <"$work/Alpha.in" >"$work/Alpha.out" &
echo $! >"$work/Alpha.pid"
exec {input}>"$work/Alpha.in"
for _ in $(seq 50); do grep -q ready "$work/Alpha.out" && break; sleep 0.1; done
grep -q ready "$work/Alpha.out" || fail "the fake client did not start"

wait_for_stats_page
tmux send-keys -t "$session" 3
wait_for_session_page
wait_for_levels 0
echo "ok: key 3 shows the session page"
tmux send-keys -t "$session" 3
wait_for_stats_page
tmux send-keys -t "$session" 3
wait_for_session_page
echo "ok: key 3 again shows the stats page, and again the session page"

# Level 45 holds 7,131,034: 880,658 + 6,300,000 rolls over into level 46.
echo "gain 6300000" >&"$input"
wait_for_levels 1
wait_for_rows not 6 13 80 session Alpha - - 0 1
echo "ok: a level's gain shows as +1, with a rate and a time to the next level"
rate_before=$(screen_rows 6 9 80)
sleep 1.2
echo "gain 7789258" >&"$input"
wait_for_levels 2
for _ in $(seq 30); do [[ $(screen_rows 6 9 80) != "$rate_before" ]] && break; sleep 0.1; done
[[ $(screen_rows 6 9 80) != "$rate_before" ]] || fail "the rate did not move with the gain"
echo "ok: the numbers move as the client gains"
