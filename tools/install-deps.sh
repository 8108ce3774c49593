#!/usr/bin/env bash
# Installs the Debian packages a group of tasks needs, only when some are missing.
# Usage: tools/install-deps.sh run|package|test
set -euo pipefail

run_packages=(cmake ninja-build g++ make)
# tools/package.sh: dpkg-shlibdeps and dpkg-buildflags, file for CPack, the cross compilers
# and the mingw-w64 runtime's licence texts.
package_packages=("${run_packages[@]}" dpkg-dev file g++-mingw-w64-i686 g++-mingw-w64-x86-64
  mingw-w64-i686-dev mingw-w64-x86-64-dev)
test_packages=("${package_packages[@]}" lintian unzip man-db systemd
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev tmux g15daemon libg15-dev util-linux iproute2 procps file
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 hyperfine clang libclang-rt-14-dev)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|package|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
