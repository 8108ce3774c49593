#!/usr/bin/env bash
# The layer check against includes planted in a copy of the tree: it passes the tree as it is
# and what the floors allow, and fails each planted fault, naming it.
# Usage: planted_includes_test.sh SOURCE_DIR CHECK_SCRIPT
set -uo pipefail
source=$1
check=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
floors=(platform client session render pages lcd web app)
failures=0

fresh() {
  rm -rf "$work/tree"
  mkdir "$work/tree"
  for floor in "${floors[@]}"; do
    [[ -d $source/$floor ]] && cp -r "$source/$floor" "$work/tree/"
  done
}

run_check() { cmake -DSOURCE_DIR="$work/tree" -P "$check" >"$work/out" 2>&1; }

# Puts the line first in the file, which is made when the tree has none of that name.
plant() {
  mkdir -p "$(dirname "$work/tree/$1")"
  { echo "$2"; cat "$work/tree/$1" 2>/dev/null; } >"$work/planted"
  mv "$work/planted" "$work/tree/$1"
}

fresh
run_check || { echo "FAIL: the tree as it is:"; cat "$work/out"; exit 1; }

# What the check must say ("pass": nothing), then file and line, as many pairs as planted.
cases=(
  "platform/ includes client/|platform/process_list.hpp|#include \"client/client_table.hpp\""
  "platform/ includes app/|platform/linux/process_list_linux.hpp|#include \"app/main_loop.hpp\""
  "platform/ includes lcd/|platform/windows/win32.hpp|#include \"lcd/windows/lcd_window.hpp\""
  "client/ includes render/|client/scan_clients.hpp|#include \"render/canvas_store.hpp\""
  "render/ includes pages/|render/paint.cpp|#include \"pages/planted.hpp\""
  "pages/ includes lcd/|pages/planted.hpp|#include \"lcd/lcd_bitmap.hpp\""
  "lcd/ includes web/|lcd/lcd_bitmap.hpp|#include \"web/web_server.hpp\""
  "lcd/ includes app/|lcd/backends/lcd_backend.hpp|#include \"app/command_line.hpp\""
  "lcd/ includes web/|lcd/windows/window_backend.hpp|#include \"web/web_view.hpp\""
  "web/ includes app/|web/web_view.hpp|#include \"app/main_loop.hpp\""
  "a display includes what it shows|lcd/lcd_connection.hpp|#include \"render/canvas_store.hpp\""
  "a display includes what it shows|web/frame_png.cpp|#include \"pages/stats_page.hpp\""
  "a display includes what it shows|lcd/backends/terminal_backend.cpp|#include \"client/character_stats.hpp\""
  "only windows code includes windows/|platform/linux/process_list_linux.cpp|#include \"platform/windows/win32.hpp\""
  "only linux code includes linux/|lcd/windows/logitech_backend.cpp|#include \"platform/linux/proc_status_linux.hpp\""
  "only windows code includes windows/|web/web_server.cpp|#include \"lcd/windows/window_backend.hpp\""
  "core includes the OS|render/paint.cpp|#include <unistd.h>"
  "core includes the OS|client/read_character.cpp|#include <windows.h>"
  "core includes the OS|lcd/backends/g15daemon_backend.cpp|#include <sys/socket.h>"
  "core includes the OS|pages/planted.cpp|#include <dlfcn.h>"
  "core includes the OS|platform/clock.hpp|#include \"platform/linux/proc_status_linux.hpp\""
  "core includes the OS|app/main_loop.cpp|#include \"platform/windows/win32.hpp\""
  "not on any floor|client/client_table.hpp|#include \"tools/fake_client/character_values.hpp\""
  "in a circle|render/planted_a.hpp|#include \"render/planted_b.hpp\"|render/planted_b.hpp|#include \"render/planted_a.hpp\""
  "in a circle|lcd/planted.hpp|#include \"lcd/backends/planted.hpp\"|lcd/backends/planted.hpp|#include \"lcd/planted.hpp\""
  "pass|app/main_loop.hpp|#include \"web/web_address.hpp\""
  "pass|lcd/windows/lcd_window.hpp|#include \"platform/windows/loaded_library.hpp\""
  "pass|web/web_server.cpp|#include <sys/socket.h>"
  "pass|pages/planted.hpp|#include \"render/canvas_store.hpp\""
  "pass|render/planted_a.hpp|#include \"render/planted_b.hpp\"|render/planted_b.hpp|#include \"render/canvas_store.hpp\""
)
for entry in "${cases[@]}"; do
  IFS='|' read -ra parts <<<"$entry"
  expected=${parts[0]}
  fresh
  for ((i = 1; i < ${#parts[@]}; i += 2)); do plant "${parts[i]}" "${parts[i + 1]}"; done
  planted="${parts[*]:1}"
  if [[ $expected == pass ]]; then
    run_check || { echo "FAIL: refused what the floors allow: $planted"; cat "$work/out"; failures=$((failures + 1)); }
  elif run_check; then
    echo "FAIL: passed $planted"; failures=$((failures + 1))
  elif ! grep -qF -- "$expected" "$work/out" || ! grep -qF -- "${parts[1]}" "$work/out"; then
    echo "FAIL: $planted: expected \"$expected\" naming ${parts[1]}:"; cat "$work/out"; failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "PASS: ${#cases[@]} planted cases"
