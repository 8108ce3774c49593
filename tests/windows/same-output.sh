#!/usr/bin/env bash
# Runs two programs and fails, showing the first differing lines, unless their outputs are
# equal and not empty.   same-output.sh REFERENCE OTHER
set -uo pipefail
(($# == 2)) || { echo "usage: $0 REFERENCE OTHER" >&2; exit 2; }
reference=$("$1" | tr -d '\r') || { echo "$1 failed" >&2; exit 1; }
other=$("$2" | tr -d '\r') || { echo "$2 failed" >&2; exit 1; }
[[ -n $reference ]] || { echo "$1 printed nothing" >&2; exit 1; }
if [[ $reference != "$other" ]]; then
  echo "outputs differ (value maximum text bar; < $1, > $2):"
  diff <(printf '%s\n' "$reference") <(printf '%s\n' "$other") | head -40
  exit 1
fi
echo "$(wc -l <<<"$reference") lines equal"
