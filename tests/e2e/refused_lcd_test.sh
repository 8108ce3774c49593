#!/usr/bin/env bash
# An --lcd choice this system cannot serve ends the applet at once with exit code 2 and a
# message naming it, and so does a frame file whose path is a folder (nothing is made in or
# beside it); a choice it serves runs.
# Usage: refused_lcd_test.sh APPLET
set -uo pipefail
applet=$1
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

for choice in logitech window; do
  "$applet" --lcd "$choice" --passes 1 --interval-ms 0 2>"$errors" >/dev/null
  code=$?
  [[ $code -eq 2 ]] || { echo "FAIL: --lcd $choice ended with $code, not 2"; cat "$errors"; exit 1; }
  grep -q -- "--lcd $choice is not available on this operating system" "$errors" ||
    { echo "FAIL: no message naming $choice:"; cat "$errors"; exit 1; }
done

folder=$(mktemp -d)
# Run as root, the applet writes its frames as nobody.
chmod 0777 "$folder"
trap 'rm -f "$errors"; rm -rf "$folder"' EXIT
mkdir "$folder/lcd.pgm"
"$applet" --lcd "file:$folder/lcd.pgm" --passes 3 --interval-ms 0 2>"$errors" >/dev/null
code=$?
[[ $code -eq 2 ]] || { echo "FAIL: --lcd file:FOLDER ended with $code, not 2"; cat "$errors"; exit 1; }
grep -q -- "--lcd file:$folder/lcd.pgm names a folder" "$errors" ||
  { echo "FAIL: no message naming the folder:"; cat "$errors"; exit 1; }
left=$(find "$folder" -mindepth 1 -not -path "$folder/lcd.pgm")
[[ -z $left ]] || { echo "FAIL: made beside the folder: $left"; exit 1; }

"$applet" --lcd "file:$folder/frame.pgm" --passes 1 --interval-ms 0 2>"$errors" >/dev/null
code=$?
[[ $code -eq 0 && -f $folder/frame.pgm ]] ||
  { echo "FAIL: a file path ended with $code"; cat "$errors"; exit 1; }

"$applet" --lcd none --passes 1 --interval-ms 0 >/dev/null 2>"$errors"
code=$?
[[ $code -eq 0 ]] || { echo "FAIL: --lcd none ended with $code"; cat "$errors"; exit 1; }
echo "PASS"
