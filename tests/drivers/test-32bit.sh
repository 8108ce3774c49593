#!/usr/bin/env bash
# The tests that run 32-bit programs, and nothing else: the 32-bit zip's program under wine32
# and the wine32 half of the Windows tests and of the web view's. The zip test and the Windows
# tests take turns on one Wine prefix, made once (under software emulation a new prefix costs
# a minute or more); the web view's suite keeps its own. For a kernel that runs 32-bit
# code, such as the VM of tests/drivers/ia32-vm.sh on a machine whose own kernel does not:
# there a 32-bit case reported as skipped is a failure.
#
#   tests/drivers/test-32bit.sh   (from the source folder, after tools/test-all.sh built the
#                                  builds, the packages and the wine tests)
set -uo pipefail
cd "$(dirname "$0")/../.."

status=0
run() {  # NAME COMMAND...
  local code=0
  printf '\n=== %s\n' "$1"
  "${@:2}" || code=$?
  ((code == 0)) && return
  ((code == 77)) && echo "test-32bit: $1 SKIPPED 32-bit cases on a kernel meant to run them: a failure here"
  status=1
}

if ! tests/windows/probe-32bit.sh; then
  echo "test-32bit: this kernel does not run 32-bit programs"
  exit 1
fi
export QVO_WINE32_PREFIX=$PWD/build/test-32bit/wine32-prefix
shopt -s nullglob
zips=(dist/qvo-lcd-*-win32.zip dist/qvo-lcd-*-win64.zip dist/qvo-lcd_*_amd64.deb)
if ((${#zips[@]} == 3)); then
  run "The zips; the 32-bit program under wine32" \
    tests/package/zip-test.sh --only-32bit "${zips[@]}" build/package/zip-test-32bit
else
  echo "test-32bit: dist/ lacks the packages (tools/package.sh)"
  status=1
fi
# A wine32 case that would skip fails here instead (QVO_WINE32_REQUIRED).
run "Windows tests: i686 under wine32" \
  env QVO_WINE32_REQUIRED=1 ctest --preset default -L wine32 --no-tests=error
exit "$status"
