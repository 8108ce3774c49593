#!/usr/bin/env bash
# Installs the Debian packages a group of tasks needs, only when some are missing.
# Usage: tools/install-deps.sh run|test
set -euo pipefail

run_packages=(cmake ninja-build g++ make)
test_packages=("${run_packages[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev tmux g15daemon libg15-dev libg15render-dev util-linux iproute2 procps file
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 hyperfine clang libclang-rt-14-dev)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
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
