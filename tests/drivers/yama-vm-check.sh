#!/usr/bin/env bash
# Boots Debian's kernel in qemu (no disk: an initramfs with busybox, the applet and the fake
# client), sets kernel.yama.ptrace_scope=1 and, as an unprivileged user, shows that the applet
# may not read a client it did not start, and reads one it started (qvo-lcd -- COMMAND).
# The machines this project is built on run a kernel without Yama; this is the check on one
# that has it. Needs qemu-system-x86, busybox-static and the kernel package (tests/drivers/debian-vm.sh
# downloads it once, not installed, for this VM and the one of tests/drivers/ia32-vm.sh). Prints the
# VM's console and "YAMA CHECK PASSED" or fails.
# Usage: tests/drivers/yama-vm-check.sh BUILD_DIR   (with qvo-lcd, fake-client and expected_art built)
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:?usage: $0 BUILD_DIR}")
work="$build/yama-vm"
mkdir -p "$work"
cd "$work"
# The kernel an earlier version of this script unpacked here (now in the shared cache).
rm -rf kernel vmlinuz linux-image-*.deb

# The root file system: busybox, the two programs and the libraries they load.
rm -rf root && mkdir -p root/{bin,dev,proc,sys,tmp,etc,game}
cp "$(command -v busybox)" root/bin/busybox
cp "$build/qvo-lcd" root/bin/qvo-lcd
cp "$build/fake-client/qvo_client.exe" root/game/qvo_client.exe
for program in root/bin/qvo-lcd root/game/qvo_client.exe; do
  for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "root$(dirname "$library")"
    cp -L "$library" "root$library"
  done
done
echo 'root:x:0:0::/:/bin/sh' >root/etc/passwd
echo 'player:x:1000:1000::/tmp:/bin/sh' >>root/etc/passwd
printf 'root:x:0:\nplayer:x:1000:\n' >root/etc/group

cat >root/init <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs tmp /tmp
chmod 1777 /tmp
echo 1 >/proc/sys/kernel/yama/ptrace_scope
echo "kernel $(uname -r), yama ptrace_scope=$(cat /proc/sys/kernel/yama/ptrace_scope)"
cat >/tmp/check.sh <<'CHECK'
id
# Without the wrapper: a client the applet did not start.
(sleep 600 | /game/qvo_client.exe --name Outsider --no-ptracer >/tmp/outsider.ready &)
for try in $(seq 100); do grep -q ready /tmp/outsider.ready 2>/dev/null && break; sleep 0.1; done
qvo-lcd --lcd file:/tmp/outside.pgm --passes 10 2>/tmp/outside.err
echo "without the wrapper: exit $?, said: $(cat /tmp/outside.err)"
kill $(pidof qvo_client.exe)
# Through the wrapper: the command leaves the client behind and exits. The passes also count
# while the command waits for its client, which can take seconds under emulation.
qvo-lcd --lcd file:/tmp/wrapped.pgm --passes 50 -- sh -c \
  '(sleep 600 | /game/qvo_client.exe --name Wrapped --no-ptracer >/tmp/wrapped.ready &);
   for try in $(seq 100); do grep -q ready /tmp/wrapped.ready 2>/dev/null && break; sleep 0.1; done' \
  2>/tmp/wrapped.err
echo "through the wrapper: exit $?, said: $(cat /tmp/wrapped.err)"
for frame in outside wrapped; do
  echo "FRAME $frame"; base64 /tmp/$frame.pgm; echo "END $frame"
done
if grep -q "may not read" /tmp/outside.err && [ ! -s /tmp/wrapped.err ]; then echo "VM VERDICT: as expected"; fi
CHECK
chmod 755 /tmp/check.sh
su player -s /bin/sh -c /tmp/check.sh
poweroff -f
INIT
chmod 755 root/init
(cd root && find . | busybox cpio -o -H newc | gzip -1) >initramfs.gz

"$SOURCE/tests/drivers/debian-vm.sh" boot --memory 512 --timeout 600 --console console.log initramfs.gz

# The frames the VM printed, checked here: the wrapped client's values, and the status page
# beside the client the applet did not start (one it may not read is no client).
for frame in outside wrapped; do
  sed -n "/^FRAME $frame\$/,/^END $frame\$/p" console.log | sed '1d;$d' | base64 -d >"$frame.pgm"
done
art="$build/tests/e2e/expected_art"
grep -q '^VM VERDICT: as expected$' console.log
"$art" match outside.pgm status
"$art" match wrapped.pgm stats Wrapped 1
echo "YAMA CHECK PASSED: under ptrace_scope=1 an unprivileged applet read the client it started and not the other"
