#!/usr/bin/env bash
# The Debian package as a player gets it: lintian finds no error; it holds what it should,
# with its dependencies computed and g15daemon only recommended; `apt-get install ./...deb`
# installs it, the applet runs from the PATH and its man page is found; and it removes
# cleanly.
#
#   tests/package/deb-test.sh DEB
#
# The install happens on this machine's own root file system and package database, seen
# through a throwaway overlay in a mount namespace of its own: apt and dpkg do their real
# work, but nothing reaches the machine, so a failed or killed run leaves nothing behind and
# other engineers' runs beside it see nothing. Needs root. Ends with "N passed, N failed".
set -uo pipefail

(($# == 1)) || { echo "usage: $0 DEB" >&2; exit 2; }
DEB=$(realpath -- "$1")
die() { echo "deb-test: $*" >&2; exit 1; }
# shellcheck source=tests/package/checks.sh
source "$(dirname "$(realpath "$0")")/checks.sh"

[[ -f $DEB ]] || die "no such package: $DEB"
[[ $(id -u) -eq 0 ]] || die "needs root (an overlay of / in a mount namespace)"

# ---- the file itself ----------------------------------------------------------------

field() { dpkg-deb -f "$DEB" "$1"; }
VERSION=$(field Version)

test_name_and_fields() {
  expect_equal "the file is named after package, version and architecture" \
    "$(basename "$DEB")" "$(field Package)_${VERSION}_$(field Architecture).deb"
  expect_equal "package name and architecture" "$(field Package) $(field Architecture)" "qvo-lcd amd64"
  local depends recommends
  depends=$(field Depends) recommends=$(field Recommends)
  if [[ $depends == *libc6* && $depends != *g15daemon* ]]; then
    pass "Depends is computed from the program (libc6) and leaves g15daemon out ($depends)"
  else
    fail "Depends is computed from the program (libc6) and leaves g15daemon out" "Depends: $depends"
  fi
  expect_equal "g15daemon and the web view's library are recommended" "$recommends" \
    "g15daemon, libmicrohttpd12"
}

test_no_maintainer_scripts() {
  local members
  members=$(dpkg-deb --ctrl-tarfile "$DEB" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  expect_equal "the control part holds no maintainer script" "$members" "control md5sums "
}

test_contents() {
  local listing expected path missing=()
  listing=$(dpkg-deb -c "$DEB" | awk '{ print $1, $2, $6 }')
  expected=("-rwxr-xr-x root/root ./usr/bin/qvo-lcd"
    "-rw-r--r-- root/root ./usr/share/man/man1/qvo-lcd.1.gz"
    "-rw-r--r-- root/root ./usr/lib/systemd/user/qvo-lcd.service"
    "-rw-r--r-- root/root ./usr/lib/udev/rules.d/70-qvo-lcd-hidraw.rules"
    "-rw-r--r-- root/root ./usr/share/doc/qvo-lcd/copyright"
    "-rw-r--r-- root/root ./usr/share/doc/qvo-lcd/changelog.gz")
  for path in "${expected[@]}"; do
    grep -qxF -- "$path" <<<"$listing" || missing+=("$path")
  done
  if ((${#missing[@]} == 0)); then
    pass "program, man page, user unit, udev rule, copyright and changelog, owned by root, modes 755/644"
  else
    mapfile -t lines <<<"$listing"
    fail "program, man page, user unit, udev rule, copyright and changelog, owned by root, modes 755/644" \
      "missing:" "${missing[@]}" "listing:" "${lines[@]}"
  fi
  local outside
  outside=$(awk '{ print $3 }' <<<"$listing" | grep -v -e '^\./$' -e '^\./usr/' || true)
  expect_equal "nothing outside /usr" "$outside" ""
}

# The README's links into docs/ must not break once installed.
test_readme_links_are_installed() {
  local listing readme link missing=()
  listing=$(dpkg-deb -c "$DEB" | awk '{ print $6 }')
  readme=$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/qvo-lcd/README.md)
  while read -r link; do
    grep -qxF -- "./usr/share/doc/qvo-lcd/$link" <<<"$listing" || missing+=("$link")
  done < <(grep -oE '\]\(docs/[^)#]+' <<<"$readme" | cut -c3- | sort -u)
  if ((${#missing[@]} == 0)) && grep -q 'docs/security.md' <<<"$readme"; then
    pass "every docs/ page the installed README links to is installed beside it"
  else
    fail "every docs/ page the installed README links to is installed beside it" \
      "missing:" "${missing[@]}"
  fi
}

test_copyright_names_licences() {
  local text
  text=$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO ./usr/share/doc/qvo-lcd/copyright)
  local licence missing=()
  for licence in "License: Expat" "License: OFL-1.1" "SIL OPEN FONT LICENSE Version 1.1" \
      "Permission is hereby granted, free of charge"; do
    grep -qF -- "$licence" <<<"$text" || missing+=("$licence")
  done
  if ((${#missing[@]} == 0)); then
    pass "copyright names and carries the applet's licence and the font's (OFL-1.1)"
  else
    fail "copyright names and carries the applet's licence and the font's (OFL-1.1)" "missing:" "${missing[@]}"
  fi
}

# udev turns the uaccess tag into the session's access in 73-seat-late.rules: the rule must
# come before it, and grant the LCD keyboards' nodes, nothing else.
test_udev_rule() {
  local rule path=./usr/lib/udev/rules.d/70-qvo-lcd-hidraw.rules
  rule=$(dpkg-deb --fsys-tarfile "$DEB" | tar -xO "$path" | grep -v '^#')
  expect_equal "the udev rule sorts before 73-seat-late.rules" \
    "$(printf '%s\n' 73-seat-late.rules "$(basename "$path")" | LC_ALL=C sort | head -1)" \
    "$(basename "$path")"
  expect_equal "the udev rule tags the hidraw nodes of the four LCD keyboard ids for uaccess" "$rule" \
    'SUBSYSTEM=="hidraw", SUBSYSTEMS=="usb", ATTRS{idVendor}=="046d", ATTRS{idProduct}=="c222|c227|c22d|c22e", TAG+="uaccess"'
}

test_lintian() {
  local output
  output=$(lintian --fail-on error --display-info "$DEB" 2>&1)
  local code=$?
  output=$(grep -v '^running with root privileges is not recommended' <<<"$output")
  mapfile -t lines <<<"$output"
  if ((code == 0)); then
    pass "lintian reports no error${output:+ (${#lines[@]} other tags, below)}"
    [[ -n $output ]] && printf '       %s\n' "${lines[@]}"
  else
    fail "lintian reports no error" "${lines[@]}"
  fi
}

# ---- installed, in a throwaway overlay of this machine --------------------------------

# Runs the install checks inside the overlay; prints "ok - " / "FAIL - " lines of its own.
in_overlay() {
  local layer
  layer=$(mktemp -d /tmp/qvo-deb-test.XXXXXX) || return
  unshare --mount --pid --fork --mount-proc -- bash -s -- "$DEB" "$VERSION" "$layer" <<'INNER'
set -uo pipefail
DEB=$1 VERSION=$2 LAYER=$3
mount -t tmpfs -o mode=0755 qvo-deb-test "$LAYER" || { echo "FAIL - mount a tmpfs"; exit 1; }
mkdir "$LAYER/upper" "$LAYER/work" "$LAYER/root"
ROOT=$LAYER/root
mount -t overlay qvo-deb-test -o "lowerdir=/,upperdir=$LAYER/upper,workdir=$LAYER/work" "$ROOT" ||
  { echo "FAIL - an overlay of /"; exit 1; }
mount --rbind /dev "$ROOT/dev" && mount -t proc proc "$ROOT/proc" && mount -t tmpfs tmpfs "$ROOT/tmp" ||
  { echo "FAIL - /dev, /proc and /tmp in the overlay"; exit 1; }
cp "$DEB" "$ROOT/tmp/"
inside() { chroot "$ROOT" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
report() {  # NAME COMMAND...: one line, with the command's output when it fails
  local output
  if output=$("${@:2}" 2>&1); then echo "ok   - $1"; else echo "FAIL - $1"; sed 's/^/       /' <<<"$output"; fi
}
installed_files() { inside dpkg-query -L qvo-lcd | grep -v '^/\.$'; }

man_page_found() { [[ $(inside man -w qvo-lcd) == /usr/share/man/man1/qvo-lcd.1.gz ]]; }
man_page_clean() {
  local warnings
  warnings=$(inside env MANWIDTH=80 man --warnings qvo-lcd 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "$warnings"; return 1; }
}
unit_runs_installed_program() {
  grep -x 'ExecStart=/usr/bin/qvo-lcd --lcd g15daemon' "$ROOT/usr/lib/systemd/user/qvo-lcd.service"
}
# Unknown keys, a missing program or man page: systemd only warns, so any output is a fault.
unit_verifies() {
  local output
  output=$(inside systemd-analyze verify /usr/lib/systemd/user/qvo-lcd.service 2>&1)
  [[ -z $output ]] || { echo "$output"; return 1; }
}
unit_enabled_nowhere() { [[ -z $(find "$ROOT/etc/systemd" -name 'qvo-lcd*' 2>/dev/null) ]]; }

report "apt-get install ./$(basename "$DEB")" inside apt-get install -y -q "./tmp/$(basename "$DEB")"
seen=$(inside sh -c 'command -v qvo-lcd && qvo-lcd --version' 2>&1)
expected=$(printf '/usr/bin/qvo-lcd\nqvo-lcd %s' "$VERSION")
if [[ $seen == "$expected" ]]; then echo "ok   - qvo-lcd --version from the PATH: qvo-lcd $VERSION"
else echo "FAIL - qvo-lcd --version from the PATH"; sed 's/^/       /' <<<"seen: $seen"; fi
report "man -w qvo-lcd finds the page" man_page_found
report "the man page renders without a warning" man_page_clean
report "the user unit starts the installed program" unit_runs_installed_program
report "systemd-analyze verify finds no fault in the user unit" unit_verifies
report "the user unit is enabled for no one by installing" unit_enabled_nowhere
mapfile -t files < <(installed_files)
report "apt-get purge qvo-lcd" inside apt-get purge -y -q qvo-lcd
left=()
for file in "${files[@]}"; do
  [[ -f $ROOT$file || -L $ROOT$file ]] && left+=("$file")
done
if ((${#files[@]} > 0 && ${#left[@]} == 0)) && ! inside dpkg-query -W qvo-lcd >/dev/null 2>&1; then
  echo "ok   - removed cleanly: no file of its ${#files[@]} paths is left, dpkg knows it no more"
else
  echo "FAIL - removed cleanly"; printf '       left: %s\n' "${left[@]}" "(${#files[@]} paths listed)"
fi
echo "overlay checks done"
INNER
  rmdir "$layer"
}

# What the machine itself holds of the package; the same before and after the test.
host_state() {
  dpkg-query -W -f='${Status} ${Version}\n' qvo-lcd 2>&1
  ls -l --time-style=+%s /usr/bin/qvo-lcd /usr/lib/systemd/user/qvo-lcd.service 2>&1
}

test_install_and_remove() {
  local line before finished=no
  before=$(host_state)
  while IFS= read -r line; do
    case $line in
      "ok   - "*) echo "$line"; PASSED=$((PASSED + 1)) ;;
      "FAIL - "*) echo "$line"; FAILED=$((FAILED + 1)) ;;
      "overlay checks done") finished=yes ;;
      *) echo "$line" ;;
    esac
  done < <(in_overlay)
  [[ $finished == yes ]] || fail "the install checks ran to their end"
  expect_equal "the machine itself is untouched" "$(host_state)" "$before"
}

test_name_and_fields
test_no_maintainer_scripts
test_contents
test_readme_links_are_installed
test_copyright_names_licences
test_udev_rule
test_lintian
test_install_and_remove
echo
echo "deb-test: $PASSED passed, $FAILED failed"
((FAILED == 0))
