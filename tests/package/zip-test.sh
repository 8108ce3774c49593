#!/usr/bin/env bash
# The Windows zips as a player gets them: the program of the right kind (PE32, PE32+), the
# read-me and the licence texts in one folder named like the zip, the 32-bit program, run
# under wine32 from the unpacked zip, draws the status page, and each program serves its web
# view's page (the 64-bit one under wine64, the 32-bit one under wine32).
#
#   tests/package/zip-test.sh [--only-32bit] WIN32-ZIP WIN64-ZIP DEB WORK-DIR
#
# DEB's Linux program draws the reference status page. WORK-DIR holds the unpacked zips and
# the Wine prefixes (the 32-bit runs take QVO_WINE32_PREFIX's instead, when it is set). Where
# this machine cannot run 32-bit code (no wine32, or a kernel without 32-bit support), those
# checks say SKIPPED, never ok. --only-32bit: only those, for a machine that runs 32-bit code
# after the others passed elsewhere (tests/drivers/test-32bit.sh). Ends with "N passed,
# N failed, N skipped".
set -uo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
ISOLATED=$SOURCE/tests/support/isolated.sh
WINE32=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver
readonly WIDTH=160 HEIGHT=43
die() { echo "zip-test: $*" >&2; exit 1; }

# --run-win32 WORK-DIR EXE FRAME: the 32-bit applet's run, started again by this script in
# namespaces of its own (no other Wine client or wineserver is seen).
run_win32_applet() {
  export WINEPREFIX=${QVO_WINE32_PREFIX:-$1/wine32-prefix} WINEARCH=win32 WINEDEBUG=-all \
    WINE=$WINE32 WINESERVER
  unset DISPLAY WAYLAND_DISPLAY
  # shellcheck source=tests/windows/support/wine-prefix.sh
  source "$SOURCE/tests/windows/support/wine-prefix.sh"
  prepare_prefix
  timeout 120 "$WINE32" "$2" --lcd "file:Z:${3//\//\\}" --passes 2
  local code=$?
  timeout 20 "$WINESERVER" -w
  return $code
}
if [[ ${1:-} == --run-win32 ]]; then
  run_win32_applet "$2" "$3" "$4"
  exit
fi

# --run-web WORK-DIR FLAVOUR EXE: the unpacked applet with --web, in namespaces of its own, and
# its page fetched by a Windows program (under Wine the applet serves no Linux process: it
# cannot tell who owns one). Prints the response.
run_web_applet() {
  local work=$1/web-$2 exe=$3 wine cc
  export WINEPREFIX=$work/prefix
  if [[ $2 == win32 ]]; then
    wine=$WINE32 cc=i686-w64-mingw32-gcc-posix
    export WINEARCH=win32 WINEPREFIX=${QVO_WINE32_PREFIX:-$WINEPREFIX}
  else
    wine=/usr/lib/wine/wine64 cc=x86_64-w64-mingw32-gcc-posix
    unset WINEARCH
  fi
  export WINEDEBUG=-all WINE=$wine WINESERVER
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$work"
  timeout 120 "$cc" -std=c11 -O2 -o "$work/http_probe.exe" "$SOURCE/tests/windows/web/http_probe.c" \
    -lws2_32 -static || die "cannot build the $2 HTTP probe"
  # shellcheck source=tests/windows/support/wine-prefix.sh
  source "$SOURCE/tests/windows/support/wine-prefix.sh"
  prepare_prefix
  "$wine" "$exe" --lcd none --web 127.0.0.1:8715 --passes 600 >"$work/applet.out" 2>&1 &
  local applet=$! waited=0
  until grep -qs 'Web view: http://127.0.0.1:8715/' "$work/applet.out"; do
    ((waited++ < 600)) || { cat "$work/applet.out"; kill "$applet"; return 1; }
    sleep 0.2
  done
  rm -f "$work/page.txt"
  timeout 120 "$wine" "$work/http_probe.exe" 8715 GET / "Z:${work//\//\\}\\page.txt" 30
  cat "$work/page.txt"
  timeout 30 "$wine" taskkill /IM qvo-lcd.exe >/dev/null 2>&1
  wait "$applet"
  local code=$?
  timeout 20 "$WINESERVER" -w
  return $code
}
if [[ ${1:-} == --run-web ]]; then
  run_web_applet "$2" "$3" "$4"
  exit
fi

only_32bit=""
[[ ${1:-} == --only-32bit ]] && { only_32bit=yes; shift; }
(($# == 4)) || { echo "usage: $0 [--only-32bit] WIN32-ZIP WIN64-ZIP DEB WORK-DIR" >&2; exit 2; }

ZIP32=$(realpath -- "$1")
ZIP64=$(realpath -- "$2")
DEB=$(realpath -- "$3")
WORK=$(realpath -m -- "$4")
# shellcheck source=tests/package/checks.sh
source "$(dirname "$(realpath "$0")")/checks.sh"

for file in "$ZIP32" "$ZIP64" "$DEB"; do [[ -f $file ]] || die "missing: $file"; done
rm -rf "$WORK/unpacked"
mkdir -p "$WORK/unpacked"

# ---- contents -----------------------------------------------------------------------

# check_zip ZIP FLAVOUR FORMAT: the listing, the program's format, the texts' line ends.
check_zip() {
  local zip=$1 flavour=$2 format=$3 name folder
  name=$(basename "$zip" .zip)
  folder=$WORK/unpacked/$name
  [[ $name == qvo-lcd-*-"$flavour" ]] || fail "$flavour: the zip's name ends in -$flavour" "$name"
  local listing expected
  listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  expected=$(printf "$name/%s\n" LICENSE.txt OFL.txt README.txt mingw-w64-runtime-licence.txt \
    libmicrohttpd-licence.txt libspng-licence.txt zlib-licence.txt qvo-lcd.exe | sort)
  if [[ $listing == "$expected" ]]; then
    pass "$flavour: qvo-lcd.exe, README.txt and the six licence texts in the folder $name"
  else
    mapfile -t seen <<<"$listing"
    fail "$flavour: qvo-lcd.exe, README.txt and the six licence texts in the folder $name" "${seen[@]}"
  fi
  unzip -q -o "$zip" -d "$WORK/unpacked" || { fail "$flavour: unzip"; return; }
  local seen_format
  seen_format=$(file -b "$folder/qvo-lcd.exe")
  if [[ $seen_format == "$format"* ]]; then pass "$flavour: $format"; else fail "$flavour: $format" "$seen_format"; fi
  check_texts "$flavour" "$folder"
}

check_texts() {  # FLAVOUR FOLDER
  local text bad=()
  for text in README.txt LICENSE.txt OFL.txt mingw-w64-runtime-licence.txt \
      libmicrohttpd-licence.txt libspng-licence.txt zlib-licence.txt; do
    # Every line ends in CRLF, and no line is left without one.
    [[ -s $2/$text ]] && ! grep -qv $'\r$' "$2/$text" || bad+=("$text")
  done
  grep -qF 'SIL Open Font License' "$2/OFL.txt" || bad+=("OFL.txt without the OFL")
  grep -qF 'Permission is hereby granted' "$2/LICENSE.txt" || bad+=("LICENSE.txt without the licence")
  grep -qF 'winpthreads' "$2/mingw-w64-runtime-licence.txt" || bad+=("no winpthreads notice")
  grep -qF 'GNU LESSER GENERAL PUBLIC LICENSE' "$2/libmicrohttpd-licence.txt" ||
    bad+=("libmicrohttpd-licence.txt without the LGPL")
  grep -qF 'BSD 2-Clause License' "$2/libspng-licence.txt" || bad+=("libspng-licence.txt without its licence")
  grep -qF 'Jean-loup Gailly' "$2/zlib-licence.txt" || bad+=("zlib-licence.txt without zlib's notice")
  grep -qF -- '--web 8715' "$2/README.txt" && grep -qF 'Windows Defender Firewall' "$2/README.txt" ||
    bad+=("README.txt does not say how to see the page in a browser")
  grep -qF 'shell:startup' "$2/README.txt" && grep -qF 'taskkill' "$2/README.txt" ||
    bad+=("README.txt says neither how to start it with Windows nor how to end it")
  grep -qF '"LCD-Display Simulation"' "$2/README.txt" && grep -qF -- '--lcd window' "$2/README.txt" ||
    bad+=("README.txt does not say that without an LCD the page shows in a window")
  if ((${#bad[@]} == 0)); then pass "$1: the texts, with CRLF line ends"; else fail "$1: the texts" "${bad[@]}"; fi
}

check_names_agree() {
  local deb_version zip32_version zip64_version
  deb_version=$(dpkg-deb -f "$DEB" Version)
  zip32_version=$(basename "$ZIP32" .zip | sed 's/^qvo-lcd-//; s/-win32$//')
  zip64_version=$(basename "$ZIP64" .zip | sed 's/^qvo-lcd-//; s/-win64$//')
  if [[ $zip32_version == "$deb_version" && $zip64_version == "$deb_version" ]] &&
      grep -qF "qvo-lcd $deb_version for Windows" "$WORK/unpacked/qvo-lcd-$deb_version-win32/README.txt"; then
    pass "the zips' names, their read-me and the Debian package share the version $deb_version"
  else
    fail "the zips' names, their read-me and the Debian package share one version" \
      "deb: $deb_version, win32: $zip32_version, win64: $zip64_version"
  fi
}

# ---- the 32-bit program under wine32 ------------------------------------------------

# Why 32-bit Windows programs cannot run here, or nothing when they can.
cannot_run_32bit() {
  [[ -x $WINE32 ]] || { echo "no $WINE32: wine32:i386 is not installed"; return; }
  local output
  output=$("$WINE32" --version 2>&1) && return
  echo "$WINE32 does not start: ${output:-exit code $?}"
}

frame_art() {
  tail -c $((WIDTH * HEIGHT)) -- "$1" | od -An -v -tu1 -w$WIDTH |
    awk '{ row = ""; for (i = 1; i <= NF; ++i) row = row ($i < 128 ? "#" : "."); print row }'
}

# The status page: what the Linux program of the package draws with no client about.
# Run as root the program leaves uid 0: its frame goes to a folder open to the user it becomes.
linux_reference() {
  rm -rf "$WORK/linux" "$WORK/reference"
  dpkg-deb -x "$DEB" "$WORK/linux" || return 1
  mkdir -p "$WORK/reference" && chmod 0777 "$WORK/reference"
  "$ISOLATED" timeout 20 "$WORK/linux/usr/bin/qvo-lcd" --lcd "file:$WORK/reference/status.pgm" \
    --passes 2 && cp "$WORK/reference/status.pgm" "$WORK/reference.pgm"
}

check_win32_runs() {
  local reason folder frame=$WORK/win32-status.pgm name="win32: the unpacked qvo-lcd.exe runs under wine32 and draws the status page"
  reason=$(cannot_run_32bit)
  if [[ -n $reason ]]; then
    skip "$name" "$reason"
    return
  fi
  linux_reference || { fail "$name" "the Linux program drew no reference page"; return; }
  folder=$WORK/unpacked/$(basename "$ZIP32" .zip)
  rm -f "$frame"
  local output
  output=$("$ISOLATED" "$0" --run-win32 "$WORK" "$folder/qvo-lcd.exe" "$frame" 2>&1)
  local code=$?
  # Not "frame_art | grep -q": grep ends at the first match, and under pipefail the writer's
  # SIGPIPE, when the page is still being written, turns a match into a failure.
  if ((code == 0)) && cmp -s "$frame" "$WORK/reference.pgm" && [[ $(frame_art "$frame") == *'#'* ]]; then
    pass "$name"
  elif [[ -f $frame ]]; then
    local seen expected
    mapfile -t seen < <(frame_art "$frame")
    mapfile -t expected < <(frame_art "$WORK/reference.pgm")
    fail "$name" "exit code $code; seen:" "${seen[@]}" "expected (the Linux program's):" "${expected[@]}"
  else
    mapfile -t lines <<<"$output"
    fail "$name" "exit code $code, no frame:" "${lines[@]}"
  fi
}

# FLAVOUR: the unpacked program answers GET / with the view's page.
check_web_serves() {
  local name="$1: the unpacked qvo-lcd.exe serves its web view (--web 127.0.0.1:8715)" output code
  if [[ $1 == win32 ]]; then
    local reason
    reason=$(cannot_run_32bit)
    [[ -z $reason ]] || { skip "$name" "$reason"; return; }
  fi
  local zip=$ZIP64
  [[ $1 == win32 ]] && zip=$ZIP32
  output=$("$ISOLATED" "$0" --run-web "$WORK" "$1" "$WORK/unpacked/$(basename "$zip" .zip)/qvo-lcd.exe" 2>&1)
  code=$?
  if ((code == 0)) && [[ $output == *'HTTP/1.1 200 OK'* && $output == *'<title>qvo-lcd</title>'* ]]; then
    pass "$name"
  else
    mapfile -t lines < <(head -n 20 <<<"$output")
    fail "$name" "exit code $code:" "${lines[@]}"
  fi
}

check_zip "$ZIP32" win32 "PE32 executable (GUI) Intel 80386"
if [[ -z $only_32bit ]]; then
  check_zip "$ZIP64" win64 "PE32+ executable (GUI) x86-64"
  check_names_agree
fi
check_win32_runs
[[ -n $only_32bit ]] || check_web_serves win64
check_web_serves win32
echo
echo "zip-test: $PASSED passed, $FAILED failed, $SKIPPED skipped"
((SKIPPED == 0)) || echo "zip-test: SKIPPED checks did not run on this machine; they did not pass."
((FAILED == 0)) || exit 1
((SKIPPED == 0)) || exit 77
