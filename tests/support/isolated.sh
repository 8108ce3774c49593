#!/usr/bin/env bash
# Runs one test command in PID, network and mount namespaces of its own: it sees only its own
# processes and its own loopback (port 15550 included), so it passes beside a game client, a
# running g15daemon or a second run of the suite.
# Usage: tests/support/isolated.sh COMMAND [ARGS...]
set -euo pipefail
if [[ "${QVO_ISOLATED:-}" != 1 ]]; then
  namespaces=(--pid --net --mount --fork --mount-proc)
  [[ $(id -u) -eq 0 ]] || namespaces+=(--user --map-root-user)
  # unshare prints why when the kernel refuses, and the test fails with it.
  QVO_ISOLATED=1 exec unshare "${namespaces[@]}" -- "$0" "$@"
fi
ip link set lo up
exec "$@"
