#!/usr/bin/env bash
# Runs one test command in PID, network and mount namespaces of its own: it sees only its own
# processes, its own loopback (port 15550 included) and its own empty /tmp, so it passes
# beside a game client, a running g15daemon, a tmux or Wine server, or a second run of the
# suite, and leaves nothing behind: every process it started ends with it.
# Usage: tests/support/isolated.sh COMMAND [ARGS...]     (see README.md in this folder)
set -euo pipefail

run_inside() {
  export QVO_ISOLATED=1
  ip link set lo up
  # Sockets of tmux and wineserver, temporary files and their names stay in here.
  mount -t tmpfs -o mode=1777,nosuid,nodev qvo_isolated_tmp /tmp
  # This shell stays PID 1: it reaps the orphans a test leaves (a zombie named like the
  # client would still be listed), and the test keeps ordinary signal handling: a background
  # job of a script starts with SIGINT and SIGQUIT ignored, which env sets back.
  env --default-signal=INT,QUIT "$@" <&0 &
  wait "$!"
}

case "${QVO_ISOLATED:-}" in
  1) exec "$@" ;;  # already inside: nested calls (a script that isolates itself) change nothing
  starting) run_inside "$@" ;;
  *)
    namespaces=(--pid --net --mount --fork --mount-proc --kill-child)
    [[ $(id -u) -eq 0 ]] || namespaces+=(--user --map-root-user)
    # unshare prints why when the kernel refuses, and the test fails with it. --kill-child:
    # when a test runner kills unshare (a timeout), the whole namespace goes with it.
    QVO_ISOLATED=starting exec unshare "${namespaces[@]}" -- "$0" "$@"
    ;;
esac
