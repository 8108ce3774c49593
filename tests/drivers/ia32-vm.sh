#!/usr/bin/env bash
# Runs one command as root in a qemu VM whose kernel runs 32-bit x86 programs (Debian's, with
# IA-32 emulation on), for machines whose own kernel has it off ("Exec format error").
#
#   tests/drivers/ia32-vm.sh [--work DIR] [--share DIR] [--cd DIR] [--memory MIB] [--timeout SECONDS]
#                    -- COMMAND [ARGS...]
#
# The VM sees this machine's root file system read-only over virtio-9p, under a tmpfs overlay
# so that programs may write (what they write is gone when the VM ends), with proc, sys, dev,
# /tmp and /run of its own and no network. --share DIR is the one host folder it may write,
# at the same path (for results the host needs). COMMAND runs in --cd DIR (default: the
# current folder); its output goes to this script's standard output.
#
# Exit status: the command's. 77 when there is no VM to run it in (no qemu, no kernel
# package): nothing ran. 125 when the VM started but did not report the command's end (it
# crashed or took longer than --timeout). The VM's files are made in --work (default
# build/ia32-vm); the kernel and its launch are tests/drivers/debian-vm.sh's (one download, shared
# with tests/drivers/yama-vm-check.sh). No KVM is needed.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
work=$SOURCE/build/ia32-vm share="" directory=$PWD memory=3072 time_limit=1800
usage() { echo "usage: $0 [--work DIR] [--share DIR] [--cd DIR] [--memory MIB] [--timeout SECONDS] -- COMMAND [ARGS...]" >&2; exit 2; }
while (($#)); do
  case $1 in
    --work) work=$2; shift 2 ;;
    --share) share=$(realpath -- "$2"); shift 2 ;;
    --cd) directory=$2; shift 2 ;;
    --memory) memory=$2; shift 2 ;;
    --timeout) time_limit=$2; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
(($#)) || usage
[[ -z $share || -d $share ]] || { echo "ia32-vm: no such folder: $share" >&2; exit 2; }
# The command, quoted for the shell inside; the share's path goes on the kernel command line.
[[ $share != *[[:space:]]* ]] || { echo "ia32-vm: the shared folder's path has a space" >&2; exit 2; }
no_vm() { echo "ia32-vm: SKIPPED, no VM: $*" >&2; exit 77; }
command -v busybox >/dev/null || no_vm "busybox is missing (apt-get install busybox-static)"
mkdir -p "$work"
work=$(realpath -- "$work")
# The kernel an earlier version of this script unpacked here (now in the shared cache).
rm -rf "$work/kernel" "$work/vmlinuz" "$work"/linux-image-*.deb

# module_order NAME...: the modules, each after the ones it depends on, uncompressed into
# the initramfs (newer kernel packages compress them; busybox's insmod takes plain ones).
module_order() {
  local name file plain depends
  for name in "$@"; do
    [[ " ${LOADED[*]} " == *" $name "* ]] && continue
    file=$(find "$MODULES" \( -name "$name.ko" -o -name "$name.ko.*" \) -print -quit)
    [[ -n $file ]] || no_vm "the kernel package has no module $name"
    plain=$work/root/lib/modules/$name.ko
    case $file in
      *.xz) xz -dc "$file" >"$plain" ;;
      *.zst) zstd -qdc "$file" >"$plain" ;;
      *.gz) gzip -dc "$file" >"$plain" ;;
      *) cp "$file" "$plain" ;;
    esac
    depends=$(grep -a -o -m1 'depends=[a-z0-9_,-]*' "$plain" | head -1 | cut -d= -f2)
    module_order ${depends//,/ }
    LOADED+=("$name")
    echo "$name.ko" >>"$work/root/modules"
  done
}

write_init() {  # COMMAND...
  local quoted
  printf -v quoted '%q ' "$@"
  cat >"$work/root/command.sh" <<COMMAND
cd $(printf %q "$directory") || exit 126
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
$quoted
COMMAND
  # Folders the VM's own tmpfs would hide (a checkout under /tmp): kept visible inside.
  local kept
  : >"$work/root/keep"
  for kept in "$SOURCE" "$directory"; do
    if [[ $kept =~ ^/(tmp|run|mnt|dev/shm)/ ]]; then echo "$kept" >>"$work/root/keep"; fi
  done
  cat >"$work/root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t devtmpfs dev /dev
for module in $(cat /modules); do insmod "/lib/modules/$module" || echo "VM: insmod $module failed"; done
share=$(sed -n 's/.*qvo_share=\([^ ]*\).*/\1/p' /proc/cmdline)
mkdir -p /lower /rw /newroot
mount -t 9p -o ro,trans=virtio,version=9p2000.L,cache=loose,msize=262144 hostroot /lower || { echo "VM: no host root"; poweroff -f; }
mount -t tmpfs -o mode=755 rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work /newroot || { echo "VM: no overlay"; poweroff -f; }
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
# What udev would add: bash's <(...) needs /dev/fd.
ln -s /proc/self/fd /newroot/dev/fd
for stream in stdin:0 stdout:1 stderr:2; do ln -s "/proc/self/fd/${stream#*:}" "/newroot/dev/${stream%:*}"; done
mount -t devpts -o ptmxmode=666 devpts /newroot/dev/pts
n=0
while read -r kept; do
  mkdir -p "/held/$n" && mount -o bind "/newroot$kept" "/held/$n" || echo "VM: cannot hold $kept"
  n=$((n + 1))
done </keep
for folder in /dev/shm /tmp /run /mnt; do mount -t tmpfs -o mode=1777 tmp "/newroot$folder"; done
chmod 755 /newroot/run /newroot/mnt
n=0
while read -r kept; do
  mkdir -p "/newroot$kept" && mount -o bind "/held/$n" "/newroot$kept" || echo "VM: cannot keep $kept"
  n=$((n + 1))
done </keep
[ -n "$share" ] && mkdir -p "/newroot$share" && { mount -t 9p -o trans=virtio,version=9p2000.L,cache=mmap,msize=262144 share "/newroot$share" || echo "VM: no share"; }
cp /command.sh /newroot/tmp/.ia32-vm-command.sh
hostname ia32-vm
echo "VM-START $(uname -r) $(uname -m)"
chroot /newroot /bin/bash /tmp/.ia32-vm-command.sh </dev/null
echo "VM-EXIT $?"
sync
poweroff -f
INIT
  chmod 755 "$work/root/init"
}

# The modules that reach the root file system: virtio-pci, 9p, overlay; and socket diagnostics.
make_initramfs() {  # COMMAND...
  MODULES=$(echo "$KERNEL"/lib/modules/*)
  LOADED=()
  rm -rf "$work/root"
  mkdir -p "$work"/root/{bin,proc,dev,lib/modules}
  cp "$(command -v busybox)" "$work/root/bin/busybox"
  module_order virtio_pci 9pnet_virtio 9p overlay
  # The owner of a loopback peer (the Linux applet's web view and LCD daemon checks) is asked
  # of the kernel's socket diagnostics; a kernel that builds them in has no such modules.
  local optional
  for optional in inet_diag tcp_diag; do
    if find "$MODULES" -name "$optional.ko*" -print -quit | grep -q .; then module_order "$optional"; fi
  done
  write_init "$@"
  (cd "$work/root" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.gz"
}

run_vm() {
  local shares=(--virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap")
  [[ -n $share ]] && shares+=(--virtfs "local,path=$share,mount_tag=share,security_model=none,multidevs=remap")
  "$SOURCE/tests/drivers/debian-vm.sh" boot --memory "$memory" --timeout "$time_limit" "${shares[@]}" \
    --append "qvo_share=$share" --console "$work/console.log" "$work/initramfs.gz"
}

KERNEL=$("$SOURCE/tests/drivers/debian-vm.sh" kernel)
make_initramfs "$@"
: >"$work/console.log"
# The console as it comes; the status is its last "VM-EXIT n", printed after the command.
run_vm || { status=$?; ((status != 77)) || exit 77; }
status=$(sed -n 's/^VM-EXIT \([0-9]*\)$/\1/p' "$work/console.log" | tail -1)
[[ -n $status ]] && exit "$status"
echo "ia32-vm: the VM did not report the command's end (crashed, or over ${time_limit}s)" >&2
exit 125
