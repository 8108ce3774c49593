#!/usr/bin/env bash
# Installs the Debian packages a group of tasks needs, only when some are missing.
# Usage: tools/install-deps.sh run|build|package|test
set -euo pipefail

run_packages=(cmake ninja-build g++ make pkg-config libmicrohttpd-dev libspng-dev)
# tools/package.sh: dpkg-shlibdeps and dpkg-buildflags, file for CPack, the cross compilers
# and the mingw-w64 runtime's licence texts.
# The Windows builds' web view: libmicrohttpd and libspng built from Debian's sources
# (tools/windows-web-deps.sh), zlib from Debian's mingw-w64 build.
package_packages=("${run_packages[@]}" dpkg-dev file g++-mingw-w64-i686 g++-mingw-w64-x86-64
  mingw-w64-i686-dev mingw-w64-x86-64-dev libz-mingw-w64-dev)
# What the Linux build with its tests and benchmarks needs to configure and compile, and the
# formatting check: tools/test-all.sh installs these first and the rest beside the build.
build_packages=("${run_packages[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libg15-dev libg15render-dev python3 clang-format ccache)
test_packages=("${package_packages[@]}" "${build_packages[@]}" lintian unzip man-db systemd
  tmux g15daemon libg15-dev libg15render-dev util-linux iproute2 procps file
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386 hyperfine clang libclang-rt-14-dev valgrind
  qemu-system-x86 busybox-static
  xvfb xdotool x11-apps netpbm
  chromium curl)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  build) wanted=("${build_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|build|package|test" >&2; exit 2 ;;
esac

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

# wine32 (the 32-bit Windows applet's loader) comes from Debian's i386 architecture.
needs_i386() {
  local package
  for package in "${wanted[@]}"; do [[ $package == *:i386 ]] && return 0; done
  return 1
}
added_architecture=""
if needs_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture (for wine32:i386)"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  added_architecture=yes
fi

# apt-get source (the Windows builds' web libraries) needs the archive's source lists.
added_sources=""
source_list=/etc/apt/sources.list.d/qvo-debian-src.sources
if [[ $1 != run && $1 != build ]] && ! grep -rqs '^\(Types:.*deb-src\|deb-src\)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "Adding Debian's source packages ($codename) to apt's lists"
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
    "Suites: $codename $codename-updates" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    "${sudo_cmd[@]}" tee "$source_list" >/dev/null
  added_sources=yes
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
# The browser tests need npm. A machine may have Node.js from elsewhere (its npm included),
# which Debian's npm package conflicts with: take Debian's only when there is no npm at all.
if [[ $1 == test ]] && ! command -v npm >/dev/null; then missing+=(nodejs npm); fi
[[ ${#missing[@]} -eq 0 && -z $added_architecture && -z $added_sources ]] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
[[ ${#missing[@]} -eq 0 ]] ||
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
