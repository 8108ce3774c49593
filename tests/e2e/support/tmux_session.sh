# Sourced by the tests that drive the terminal preview in tmux: a tmux server of the test's own
# (the applet must run in the test's namespaces, isolated.sh, not in a server another run or
# the user started), a work folder, and both cleaned up at exit.
# Needs: session (the server's name) set before sourcing.
work=$(mktemp -d)
export LANG=C.UTF-8 LC_ALL=C.UTF-8

tmux() { command tmux -L "$session" "$@"; }

cleanup() {
  tmux kill-server 2>/dev/null || true
  for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; tmux capture-pane -p -t "$session" || true; exit 1; }
