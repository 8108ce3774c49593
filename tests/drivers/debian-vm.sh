#!/usr/bin/env bash
# Debian's kernel in qemu, for the VMs of tests/drivers/ia32-vm.sh and tests/drivers/yama-vm-check.sh.
#
#   tests/drivers/debian-vm.sh kernel
#       Prints the folder of the unpacked kernel package (vmlinuz, lib/modules/...).
#   tests/drivers/debian-vm.sh boot [--memory MIB] [--timeout SECONDS] [--append ARGS]
#                           [--virtfs SPEC]... [--console FILE] INITRAMFS
#       Boots that kernel with INITRAMFS, no disk and no network; the serial console (carriage
#       returns dropped) goes to standard output and to FILE. Exit status qemu's, 124 when it
#       ran longer than SECONDS (default 600).
#
# The package of linux-image-amd64 is fetched once with apt-get download (not installed) into
# QVO_KERNEL_CACHE (default build/debian-kernel of this checkout), under a lock, so VMs
# started side by side share one download. No KVM is needed; it is used where present.
# Exit 77: no kernel package or no qemu, nothing ran.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
CACHE=${QVO_KERNEL_CACHE:-$SOURCE/build/debian-kernel}

no_vm() { echo "debian-vm: SKIPPED, no VM: $*" >&2; exit 77; }

# The package's folder, CACHE/<package>, unpacked whole or not at all.
fetch_kernel() {
  local package folder partial
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
  [[ -n $package ]] || no_vm "apt-cache knows no linux-image-amd64"
  folder=$CACHE/$package
  mkdir -p "$CACHE"
  exec {lock}>"$CACHE/.lock"
  flock "$lock"
  if [[ ! -f $folder/vmlinuz ]]; then
    partial=$(mktemp -d "$CACHE/.partial.XXXXXX")
    (cd "$partial" && umask 022 && apt-get download "$package" >&2) ||
      { rm -rf "$partial"; no_vm "cannot download $package"; }
    dpkg-deb -x "$partial/$package"_*.deb "$partial/unpacked"
    cp "$partial"/unpacked/boot/vmlinuz-* "$partial/unpacked/vmlinuz"
    rm -rf "$folder"
    mv "$partial/unpacked" "$folder"
    rm -rf "$partial"
  fi
  exec {lock}>&-
  printf '%s\n' "$folder"
}

boot() {
  local memory=1024 time_limit=600 append="" console=/dev/null virtfs=() kernel
  while (($#)); do
    case $1 in
      --memory) memory=$2; shift 2 ;;
      --timeout) time_limit=$2; shift 2 ;;
      --append) append=$2; shift 2 ;;
      --virtfs) virtfs+=(-virtfs "$2"); shift 2 ;;
      --console) console=$2; shift 2 ;;
      -*) usage ;;
      *) break ;;
    esac
  done
  (($# == 1)) || usage
  kernel=$(fetch_kernel)
  # Not -cpu max: with SMAP on, qemu 7.2's emulated iret pops a 32-bit user stack as the
  # kernel, and Wine's 32-bit programs die of a page fault in their first system call.
  local accel=(-accel tcg -cpu qemu64)
  [[ -w /dev/kvm ]] && accel=(-accel kvm -cpu host)
  local statuses
  {
    timeout --kill-after=10 "$time_limit" qemu-system-x86_64 "${accel[@]}" -smp 2 -m "$memory" \
      -display none -serial stdio -monitor none -no-reboot -nic none "${virtfs[@]}" \
      -kernel "$kernel/vmlinuz" -initrd "$1" \
      -append "console=ttyS0 loglevel=3 panic=-1 rdinit=/init $append" </dev/null |
      sed -u 's/\r$//' | tee "$console"
    statuses=("${PIPESTATUS[@]}")
  } || true
  return "${statuses[0]}"
}

usage() {
  sed -n '4,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

case ${1:-} in
  kernel) (($# == 1)) || usage ;;
  boot) ;;
  *) usage ;;
esac
# Nothing is fetched for a VM that cannot start.
command -v qemu-system-x86_64 >/dev/null || no_vm "qemu-system-x86_64 is missing (apt-get install qemu-system-x86)"
if [[ $1 == kernel ]]; then fetch_kernel; else boot "${@:2}"; fi
