#!/usr/bin/env bash
# The applet as a job of an interactive shell, in tmux: started in the background it runs
# without touching the terminal; fg, Ctrl-Z, bg and fg again neither stop it for good nor
# leave the terminal raw; Escape then ends it with the terminal as the user had it.
# Run it under tests/support/isolated.sh: process ids are looked up in /proc.
# Usage: terminal_job_control_test.sh APPLET
set -euo pipefail
applet=$1
work=$(mktemp -d)
# Run as root, the applet writes its frames as nobody.
chmod 0777 "$work"
tmux_=(tmux -S "$work/tmux.sock")
session=jobs
export LANG=C.UTF-8 LC_ALL=C.UTF-8

cleanup() {
  "${tmux_[@]}" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; "${tmux_[@]}" capture-pane -p -t "$session" -S -60 || true; exit 1; }

type_line() { "${tmux_[@]}" send-keys -t "$session" -l "$1"; "${tmux_[@]}" send-keys -t "$session" Enter; }

wait_for_text() {
  for _ in $(seq 100); do
    "${tmux_[@]}" capture-pane -p -t "$session" -S -60 | grep -- "$1" >/dev/null && return 0
    sleep 0.1
  done
  fail "no '$1' on the screen"
}

state_of() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null || echo gone; }

# Runs for a while without being stopped by the terminal.
expect_running() {
  for _ in $(seq 10); do
    local state; state=$(state_of "$pid")
    [[ $state == T || $state == t || $state == gone ]] && fail "$1: the applet is in state $state"
    sleep 0.1
  done
}

# The answer line, not the echo of the typed command (which holds the same marker).
modes_answer() {
  "${tmux_[@]}" capture-pane -p -t "$session" -S -60 | grep -- ":MODES-$1" | grep -v stty || true
}

# The modes the shell runs commands with are those the applet left.
expect_terminal_sane() {
  type_line "stty -a | tr ' ;' '\n\n' | grep -xE -- '-?(icanon|echo)' | tr '\n' ' '; echo :MODES-$1"
  local answer=
  for _ in $(seq 100); do
    answer=$(modes_answer "$1")
    [[ -n $answer ]] && break
    sleep 0.1
  done
  [[ -n $answer ]] || fail "$1: no answer from stty"
  grep -q '^icanon echo :' <<<"$answer" || fail "$1: the terminal was left raw"
}

"${tmux_[@]}" -u new-session -d -s "$session" -x 120 -y 40 "env PS1='$ ' bash --norc --noprofile -i"
wait_for_text '\$'

type_line "$applet --lcd file:$work/lcd.pgm & echo APPLET=\$!"
wait_for_text "^APPLET=[0-9]"
pid=$("${tmux_[@]}" capture-pane -p -t "$session" -S -60 | sed -n 's/^APPLET=\([0-9]*\).*/\1/p' | tail -1)
[[ -n $pid ]] || fail "no process id"
expect_running "started in the background"
[[ -s $work/lcd.pgm ]] || fail "no frame from the background job"
expect_terminal_sane background
echo "ok: a background job runs and leaves the terminal alone"

type_line "fg"
sleep 0.5
expect_running "brought to the front"
"${tmux_[@]}" send-keys -t "$session" C-z
wait_for_text "Stopped"
expect_terminal_sane stopped
type_line "bg"
expect_running "sent to the background again"
expect_terminal_sane bg
echo "ok: Ctrl-Z and bg give the terminal back and the applet runs on"

type_line "fg"
sleep 0.5
expect_running "in front again"
"${tmux_[@]}" send-keys -t "$session" Escape
for _ in $(seq 30); do [[ $(state_of "$pid") == gone ]] && break; sleep 0.1; done
[[ $(state_of "$pid") == gone ]] || fail "Escape did not end the applet"
type_line "echo EXIT=\$?"
wait_for_text "EXIT=0"
expect_terminal_sane end
echo "ok: in front again, Escape ends it with the terminal restored"
