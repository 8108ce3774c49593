#!/usr/bin/env bash
# Runs one test command in PID, network and mount namespaces of its own: it sees only its own
# processes, its own loopback (port 15550 included) and its own empty /tmp, so it passes
# beside a game client, a running g15daemon, a tmux or Wine server, or a second run of the
# suite, and leaves nothing behind: every process it started ends with it. The checkout, the
# working folder, the command and the paths it is given stay visible, also under /tmp.
# Usage: tests/support/isolated.sh COMMAND [ARGS...]     (see README.md in this folder)
set -euo pipefail

# tmp_entry PATH: the entry of /tmp that holds PATH (/tmp/x for /tmp/x/y/z), nothing if PATH
# is not under /tmp or is /tmp itself.
tmp_entry() {
  local path
  path=$(realpath -e -- "$1" 2>/dev/null) || return 0
  [[ $path == "$HOST_TMP"/?* ]] || return 0
  path=${path#"$HOST_TMP"/}
  printf '%s\n' "$HOST_TMP/${path%%/*}"
}

# An empty tmpfs over /tmp with the kept entries of the host's /tmp bound back in. Each entry
# is opened before the tmpfs hides it and bound through its descriptor.
private_tmp() {  # KEPT-ENTRY...
  local entry descriptors=() names=() i
  for entry in "$@"; do
    exec {i}<"$entry"
    descriptors+=("$i") names+=("$entry")
  done
  mount -t tmpfs -o mode=1777,nosuid,nodev qvo_isolated_tmp "$HOST_TMP"
  for i in "${!descriptors[@]}"; do
    if [[ -d /proc/self/fd/${descriptors[i]} ]]; then mkdir "${names[i]}"; else : >"${names[i]}"; fi
    mount --no-canonicalize --rbind "/proc/self/fd/${descriptors[i]}" "${names[i]}"
    exec {descriptors[i]}<&-
  done
}

# The checkout (this script's), the working folder, the command and the files and folders
# named as its arguments (a build folder given to a script).
kept_entries() {  # COMMAND [ARGS...]
  local command=$1 argument
  [[ $command == */* ]] || command=$(type -P -- "$command" || true)
  {
    tmp_entry "$(dirname -- "$0")/../.."
    tmp_entry "$PWD"
    [[ -z $command ]] || tmp_entry "$command"
    for argument in "${@:2}"; do tmp_entry "$argument"; done
  } | sort -u
}

run_inside() {
  export QVO_ISOLATED=1 TMPDIR=/tmp
  ip link set lo up
  # Sockets of tmux and wineserver, temporary files and their names stay in here.
  local kept
  mapfile -t kept < <(kept_entries "$@")
  private_tmp "${kept[@]}"
  # The working folder again: under /tmp the shell still stands in the hidden one.
  cd -- "$PWD"
  # This shell stays PID 1: it reaps the orphans a test leaves (a zombie named like the
  # client would still be listed), and the test keeps ordinary signal handling: a background
  # job of a script starts with SIGINT and SIGQUIT ignored, which env sets back.
  env --default-signal=INT,QUIT "$@" <&0 &
  wait "$!"
}

HOST_TMP=$(realpath /tmp)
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
