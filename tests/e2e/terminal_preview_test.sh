#!/usr/bin/env bash
# The terminal preview driven as a user would, in tmux: the status page appears, clients
# appear, keys 1 and 2 step between them, Escape ends the applet with the terminal restored.
# Usage: terminal_preview_test.sh APPLET FAKE_CLIENT EXPECTED_ART
set -euo pipefail
applet=$1 fake_client=$2 expected_art=$3
session="qvo-preview-$$"
source "$(dirname "$0")/support/tmux_session.sh"

# The LCD part of the screen: 22 art lines under the title line, the clock columns left out.
screen_art() { tmux capture-pane -p -t "$session" | sed -n '2,23p' | sed -E 's/^(.{60}).*/\1/; s/ *$//'; }
wanted_art() { "$expected_art" "$@" | sed -E 's/^(.{60}).*/\1/; s/ *$//'; }

wait_for_art() {
  local want; want=$(wanted_art "$@")
  for _ in $(seq 60); do
    [[ "$(screen_art)" == "$want" ]] && return 0
    sleep 0.1
  done
  diff <(echo "$want") <(screen_art) || true
  fail "the preview does not show: $*"
}

wait_for_text() {
  for _ in $(seq 60); do
    tmux capture-pane -p -t "$session" | grep -- "$1" >/dev/null && return 0
    sleep 0.1
  done
  fail "no '$1' on the screen"
}

start_client() {
  # The client runs until its input ends: when this script ends, or when it is killed.
  mkfifo "$work/$1.in"
  "$fake_client" --name "$1" <"$work/$1.in" >"$work/$1.out" &
  echo $! >"$work/$1.pid"
  exec {input}>"$work/$1.in"
  for _ in $(seq 50); do grep -q ready "$work/$1.out" && return 0; sleep 0.1; done
  fail "fake client $1 did not start"
}

# The end time from bash's clock, not from a process started after the applet: on a busy
# machine starting one can take longer than the applet takes to end.
tmux -u new-session -d -s "$session" -x 100 -y 30 bash -c \
  '"$1" --lcd terminal; echo "EXIT=$? AT=${EPOCHREALTIME/./}"; stty -a; echo MODES-SHOWN; sleep 600' preview "$applet"
wait_for_text "Quorvane G15 Applet V0.27 by Tovrik"
wait_for_text "Esc quit"
wait_for_art status
echo "ok: status page"

start_client Alpha
wait_for_art stats Alpha 1
start_client Beta
wait_for_art stats Beta 2
echo "ok: the second client is shown"

tmux send-keys -t "$session" 1
wait_for_art stats Alpha 1
tmux send-keys -t "$session" 2
wait_for_art stats Beta 2
echo "ok: keys 1 and 2 step between the clients"

# From the moment the key is in the terminal: the tmux server has written it when send-keys
# returns. Starting the tmux client before that is not the applet's time.
tmux send-keys -t "$session" Escape
sent=${EPOCHREALTIME/./}
wait_for_text "EXIT=0"
ended=$(tmux capture-pane -p -t "$session" -S -50 | sed -n 's/.*EXIT=0 AT=\([0-9]*\).*/\1/p')
ended_ms=$(( (ended - sent) / 1000 ))
# At most a pass, its 100 ms wait, another pass and wait, and the end sequence: ~200 ms,
# 170-260 ms seen on a busy machine. 500 ms leaves room for a machine four times slower and
# still fails an end that hangs or waits on a timeout of half a second.
(( ended_ms <= 500 )) || fail "Escape took ${ended_ms} ms to end the applet"
# stty runs after the exit line is printed: wait for all of its output.
wait_for_text "MODES-SHOWN"
screen=$(tmux capture-pane -p -t "$session" -S -50)
grep -qE '(^|[ ;])icanon' <<<"$screen" || fail "canonical mode not restored"
grep -qE '(^|[ ;])echo( |;|$)' <<<"$screen" || fail "echo not restored"
echo "ok: Escape ends the applet within ${ended_ms} ms with exit code 0 and the terminal restored"
