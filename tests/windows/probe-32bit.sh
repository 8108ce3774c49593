#!/usr/bin/env bash
# Tells whether this kernel runs 32-bit x86 programs, by starting Wine's 32-bit loader.
#
#   tests/windows/probe-32bit.sh [LOADER]      (default: /usr/lib/wine/wine, from wine32:i386)
#
# Exit 0: it runs. 77: the kernel refuses it with "Exec format error" (built without 32-bit
# support, or with it switched off): tests that need it are skipped, and say so. 1: anything
# else (the loader missing or broken), which is a failure, not a reason to skip.
set -uo pipefail
loader=${1:-/usr/lib/wine/wine}
[[ -f $loader ]] || { echo "missing: $loader (apt-get install wine32:i386)"; exit 1; }
if output=$("$loader" --version 2>&1); then exit 0; fi
if [[ $output == *"Exec format error"* ]]; then
  echo "this kernel cannot run 32-bit programs: $output"
  exit 77
fi
echo "$loader failed: $output"
exit 1
