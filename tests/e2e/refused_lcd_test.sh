#!/usr/bin/env bash
# An --lcd choice this system cannot serve ends the applet at once with exit code 2 and a
# message naming it; a choice it serves runs.
# Usage: refused_lcd_test.sh APPLET
set -uo pipefail
applet=$1
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

"$applet" --lcd logitech --passes 1 --interval-ms 0 2>"$errors" >/dev/null
code=$?
[[ $code -eq 2 ]] || { echo "FAIL: --lcd logitech ended with $code, not 2"; cat "$errors"; exit 1; }
grep -q -- "--lcd logitech is not available on this operating system" "$errors" ||
  { echo "FAIL: no message naming the choice:"; cat "$errors"; exit 1; }

"$applet" --lcd none --passes 1 --interval-ms 0 >/dev/null 2>"$errors"
code=$?
[[ $code -eq 0 ]] || { echo "FAIL: --lcd none ended with $code"; cat "$errors"; exit 1; }
echo "PASS"
