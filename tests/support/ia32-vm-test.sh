#!/usr/bin/env bash
# The VM of tests/drivers/ia32-vm.sh, checked with one boot: its kernel runs Wine's 32-bit loader
# (which this machine's kernel may refuse), a command's exit status comes back unchanged (a
# failing test in the VM must fail the run), writes to the shared folder reach this machine,
# writes anywhere else stay in the VM, and a folder under /tmp (a checkout there) is seen in it
# although the VM has a /tmp of its own.
#
#   tests/support/ia32-vm-test.sh VM-WORK-DIR     (the --work folder of tests/drivers/ia32-vm.sh)
#
# Exit 0: all held. 77: no VM could be started (nothing was checked). 1: a check failed.
set -uo pipefail
(($# == 1)) || { echo "usage: $0 VM-WORK-DIR" >&2; exit 2; }
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
work=$(realpath -m -- "$1")
here=$work/self-test
rm -rf "$here"
mkdir -p "$here/share"

status=0
"$SOURCE/tests/drivers/ia32-vm.sh" --work "$work" --share "$here/share" --cd "$here/share" --timeout 600 -- \
  bash -c '/usr/lib/wine/wine --version >wine-version 2>&1; echo written >"$1"; exit 3' \
  - "$here/outside" || status=$?
((status == 77)) && exit 77

under_tmp=$(mktemp -d /tmp/qvo-vm-folder.XXXXXX)
trap 'rm -rf "$under_tmp"' EXIT
echo "from the host's /tmp" >"$under_tmp/marker"
"$SOURCE/tests/drivers/ia32-vm.sh" --work "$work" --share "$here/share" --cd "$under_tmp" --timeout 600 -- \
  bash -c 'cat marker >"$1/seen-under-tmp"' - "$here/share" >/dev/null 2>&1

failed=0
check() {  # NAME COMMAND...
  if "${@:2}"; then echo "ok   - $1"; else echo "FAIL - $1"; failed=1; fi
}
check "the command's exit status comes back (3, seen $status)" [ "$status" = 3 ]
check "the VM's kernel runs Wine's 32-bit loader ($(head -1 "$here/share/wine-version" 2>/dev/null))" \
  grep -q '^wine-' "$here/share/wine-version"
check "a write outside the shared folder stays in the VM" [ ! -e "$here/outside" ]
check "a folder under /tmp is seen in the VM" grep -q "host's /tmp" "$here/share/seen-under-tmp"
exit "$failed"
