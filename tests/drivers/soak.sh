#!/usr/bin/env bash
# Soak: the applet runs PASSES passes without its wait (time compressed) against two fake
# clients; its resident memory, sampled every few seconds after a warm-up, must stay flat
# within 64 KiB, and it must end normally.
# Usage: tests/drivers/soak.sh [PASSES] [BUILD_DIR]     (default 1000000, build/default)
set -euo pipefail
cd "$(dirname "$0")/../.."
# Its own namespaces: other clients on the machine stay out of the applet's passes.
[[ ${QVO_ISOLATED:-} == 1 ]] || exec tests/support/isolated.sh tests/drivers/soak.sh "$@"
passes=${1:-1000000}
build=${2:-build/default}
work=$(mktemp -d)
# Run as root, the applet writes its frames as nobody.
chmod 0777 "$work"
cleanup() { kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

for name in Soakone Soaktwo; do
  mkfifo "$work/$name.in"
  "$build/fake-client/qvo_client.exe" --name "$name" <"$work/$name.in" >/dev/null &
  exec {keep}>"$work/$name.in"
done

"$build/qvo-lcd" --lcd "file:$work/lcd.pgm" --interval-ms 0 --passes "$passes" &
applet=$!
start=$(date +%s)
sleep 5
samples=()
while kill -0 "$applet" 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$applet/status" 2>/dev/null || true)
  [[ -n "$rss" ]] && samples+=("$rss")
  sleep 5
done
wait "$applet"
status=$?
seconds=$(( $(date +%s) - start ))
lowest=$(printf '%s\n' "${samples[@]}" | sort -n | head -1)
highest=$(printf '%s\n' "${samples[@]}" | sort -n | tail -1)
echo "soak: $passes passes in ${seconds}s, exit $status, ${#samples[@]} RSS samples," \
  "${lowest}..${highest} KiB (spread $((highest - lowest)) KiB, limit 64)"
[[ $status -eq 0 && $((highest - lowest)) -le 64 ]]
