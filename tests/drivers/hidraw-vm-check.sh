#!/usr/bin/env bash
# Boots Debian's kernel in qemu with its own hid, uhid and hid-lg-g15 modules and checks the
# LCD through hidraw against the real driver, all in one boot: uhid_g15 (tests/support/uhid_g15)
# makes a G15 (046d:c222) that hid-lg-g15 binds, a G11 (c225, bound by the same driver, no LCD)
# and a G510's keyboard interface (c22d, no vendor application); the applet runs as an
# unprivileged user. Checked, in the VM and here:
# - the stats page of a fake client, as written to the node, arrives as one 992-byte output
#   report whose pixels show the page (expected_art, the clock aside) and whose header and
#   missing rows are zero; the kernel driver's input device and LEDs exist meanwhile;
# - key reports pressing the first, then the second key under the LCD step to the previous,
#   then the next client;
# - the device destroyed and created again 20 times: the page is back within 2 s each time,
#   the applet's and its helper's descriptors and the applet's resident memory do not grow;
# - the G11 and the G510's keyboard interface are never written, also when named; a named node
#   reached through a symbolic link in /tmp is not followed;
# - a node the user may not open: the fix said once, and auto shows the terminal preview;
# - a pass with --lcd hidraw against --lcd none (printed, not judged).
# Needs qemu-system-x86, busybox-static and the kernel package (tests/drivers/debian-vm.sh).
# Prints the VM's console and "HIDRAW CHECK PASSED" or fails.
# Usage: tests/drivers/hidraw-vm-check.sh BUILD_DIR   (qvo-lcd, fake-client, expected_art,
#        uhid_g15 and pty_run built)
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:?usage: $0 BUILD_DIR}")
work="$build/hidraw-vm"
mkdir -p "$work"
cd "$work"
kernel=$("$SOURCE/tests/drivers/debian-vm.sh" kernel)
modules=$(echo "$kernel"/lib/modules/*/kernel/drivers/hid)

rm -rf root && mkdir -p root/{bin,dev,proc,sys,tmp,etc,game,modules}
cp "$(command -v busybox)" root/bin/busybox
cp "$build/qvo-lcd" root/bin/qvo-lcd
cp "$build/tests/support/uhid_g15/uhid_g15" "$build/tests/support/uhid_g15/pty_run" root/bin/
cp "$build/fake-client/qvo_client.exe" root/game/qvo_client.exe
cp "$modules/hid.ko" "$modules/uhid.ko" "$modules/hid-lg-g15.ko" root/modules/
for program in root/bin/qvo-lcd root/game/qvo_client.exe; do
  for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "root$(dirname "$library")"
    cp -L "$library" "root$library"
  done
done
echo 'root:x:0:0::/:/bin/sh' >root/etc/passwd
echo 'player:x:1000:1000::/tmp:/bin/sh' >>root/etc/passwd
printf 'root:x:0:\nplayer:x:1000:\n' >root/etc/group
# busybox's mdev stands in for udev and its rule: every hidraw node, also one made by a replug,
# is open to all, so that only the applet's own checks keep it from the other devices.
# The nodes everyone uses keep their usual modes (a node no rule names would become root's).
printf '%s\n' 'hidraw[0-9]* 0:0 666' 'null 0:0 666' 'zero 0:0 666' 'tty 0:0 666' \
  'ptmx 0:0 666' 'random 0:0 444' 'urandom 0:0 444' >root/etc/mdev.conf

cat >root/init <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t devtmpfs dev /dev
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs tmp /tmp
chmod 1777 /tmp
mkdir -p /dev/pts && mount -t devpts -o ptmxmode=666 devpts /dev/pts
mdev -d  # Debian's kernel has no uevent helper: mdev listens on the netlink socket
for module in hid uhid hid-lg-g15; do insmod /modules/$module.ko; done
echo "kernel $(uname -r)"
as_player() { su player -s /bin/sh -c "$1"; }
# Waits up to $2 tenths of a second for the shell test $1.
wait_for() { for try in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }
outputs() { grep -c '^output 992 ' /tmp/$1.log; }

# The three devices, each fed commands through a FIFO kept open on descriptors 3-5.
start_device() {
  mkdir -p /tmp/$1 && mkfifo /tmp/$1.in
  uhid_g15 $2 $3 /tmp/$1 </tmp/$1.in >/tmp/$1.log 2>&1 &
}
start_device g15 c222 lcd; exec 3>/tmp/g15.in
start_device g11 c225 lcd; exec 4>/tmp/g11.in
start_device g510k c22d keyboard; exec 5>/tmp/g510k.in
wait_for '[ $(ls /sys/class/hidraw | wc -l) -ge 3 ]' 300
sleep 1
node_of() {
  for node in /sys/class/hidraw/*; do
    grep -qi "HID_ID=0003:0000046D:0000$1" $node/device/uevent && echo /dev/${node##*/}
  done
}
# Under emulation a probe at boot, beside the other two, can miss the driver's 5 s wait for
# its feature report (seen once): such a device is plugged in again, as a player would.
for try in 1 2 3; do
  [ -n "$(node_of C222)" ] && [ -n "$(node_of C225)" ] && [ -n "$(node_of C22D)" ] && break
  for device in "C222 3" "C225 4" "C22D 5"; do
    set -- $device
    [ -n "$(node_of $1)" ] && continue
    echo "REPLUGGED $1 whose probe failed (try $try)"
    echo destroy >&$2; sleep 0.5; echo create >&$2
  done
  wait_for '[ $(ls /sys/class/hidraw | wc -l) -ge 3 ]' 150
  sleep 1
done
[ $(ls /sys/class/hidraw | wc -l) -ge 3 ] || echo "VM FAULT: nodes missing"
for product in C222 C225 C22D; do
  node=$(node_of $product)
  echo "NODE $product $node $(grep DRIVER= /sys/class/hidraw/${node##*/}/device/uevent)"
done
G15=$(node_of C222); G11=$(node_of C225); G510K=$(node_of C22D)
ls -l /dev/hidraw*

(sleep 3600 | as_player '/game/qvo_client.exe --name Aldaricus' >/tmp/a.ready &)
wait_for 'grep -q ready /tmp/a.ready 2>/dev/null' 300
(sleep 3600 | as_player '/game/qvo_client.exe --name Brimwen' >/tmp/b.ready &)
wait_for 'grep -q ready /tmp/b.ready 2>/dev/null' 300
as_player 'qvo-lcd --lcd hidraw 2>/tmp/applet.err >/dev/null & echo $! >/tmp/applet.pid'
APPLET=$(cat /tmp/applet.pid)
wait_for '[ -f /tmp/g15/lcd.pgm ]' 300 || echo "VM FAULT: no page on the LCD"
sleep 2
cp /tmp/g15/lcd.pgm /tmp/first.pgm; cp /tmp/g15/lcd.bin /tmp/first.bin
grep -l "Logitech Gaming Keyboard Gaming Keys" /sys/class/input/*/name >/dev/null &&
  echo "DRIVER INPUT present"
[ -e "/sys/class/leds/g15::kbd_backlight" ] && [ -e "/sys/class/leds/g15::lcd_backlight" ] &&
  echo "DRIVER LEDS present"

# The first key under the LCD, then the second, each held for about three passes: the shown
# client (the last, as the count rose) steps back and forth.
press() {
  echo "key $1" >&3; sleep 0.3
  echo "key 02 00 00 00 00 00 00 00 00" >&3; sleep 2
  cp /tmp/g15/lcd.pgm /tmp/$2.pgm
}
press "02 00 80 00 00 00 00 00 00" previous
press "02 00 00 80 00 00 00 00 00" stepped

# Descriptors but the process list's /proc name files, whose number follows the processes.
descriptors() { ls -l /proc/$1/fd | grep -c -e socket: -e /dev/ -e pipe:; }
resident() { awk '/^VmRSS/ { print $2 }' /proc/$1/status; }
HELPER=$(pidof qvo-lcd-hidraw)
echo "HELPER $(grep -E '^(CapPrm|CapEff|CapBnd|NoNewPrivs):' /proc/$HELPER/status | tr -s '\t\n' '  ')"
replug() {
  local before=$(outputs g15)
  echo destroy >&3; sleep 0.5; echo create >&3
  wait_for "[ \$(outputs g15) -gt $before ]" 100 || echo "VM FAULT: no page after replug $1"
  echo "REPLUG $1 $(grep '^output 992 ' /tmp/g15.log | tail -1 | cut -d' ' -f3)"
}
replug 0
echo "BEFORE fds $(descriptors $APPLET) helper $(descriptors $HELPER) rss $(resident $APPLET)"
for cycle in $(seq 20); do replug $cycle; done
echo "AFTER fds $(descriptors $APPLET) helper $(descriptors $HELPER) rss $(resident $APPLET)"
kill $APPLET; sleep 1
echo "APPLET SAID: $(cat /tmp/applet.err)"

# Named nodes: the G11's and the keyboard interface's are no LCD; a link is not followed.
ln -s $G15 /tmp/lcd-link
for named in $G11 $G510K /tmp/lcd-link $G15; do
  before=$(outputs g15)
  as_player "qvo-lcd --lcd hidraw:$named --passes 15 >/dev/null 2>/tmp/named.err"
  echo "NAMED $named g15-writes $(( $(outputs g15) - before )) said: $(cat /tmp/named.err)"
done

# A node the user may not open.
chmod 600 $G15
before=$(outputs g15)
as_player 'pty_run /tmp/tty.out qvo-lcd --lcd auto --passes 30 2>/tmp/refused.err'
echo "REFUSED g15-writes $(( $(outputs g15) - before )) told $(grep -c 'udevadm trigger' /tmp/refused.err) terminal-bytes $(wc -c </tmp/tty.out)"
echo "REFUSED SAID: $(cat /tmp/refused.err)"
chmod 666 $G15

# A pass's cost, no wait between passes (five runs each, taking turns; the frame changes once a
# second). Under emulation the host's other work inflates runs, so the least of each counts.
for run in 1 2 3 4 5; do for lcd in none hidraw; do
  rm -f /tmp/time.out
  as_player "time -p -o /tmp/time.out qvo-lcd --lcd $lcd --interval-ms 0 --passes 1000 >/dev/null 2>&1"
  echo "BENCH $lcd $(tr '\n' ' ' </tmp/time.out)"
done; done

for device in g11 g510k; do echo "WRITES $device $(outputs $device)"; done
for frame in first previous stepped; do echo "FRAME $frame"; base64 /tmp/$frame.pgm; echo "END $frame"; done
echo "RAW first"; base64 /tmp/first.bin; echo "END raw"
echo "VM DONE"
poweroff -f
INIT
chmod 755 root/init
(cd root && find . | busybox cpio -o -H newc | gzip -1) >initramfs.gz

"$SOURCE/tests/drivers/debian-vm.sh" boot --memory 512 --timeout 1200 --console console.log initramfs.gz

fail() { echo "HIDRAW CHECK FAILED: $*"; exit 1; }
grep -q '^VM DONE$' console.log || fail "the VM did not finish"
! grep -q 'VM FAULT' console.log || fail "$(grep 'VM FAULT' console.log)"
for frame in first previous stepped; do
  sed -n "/^FRAME $frame\$/,/^END $frame\$/p" console.log | sed '1d;$d' | base64 -d >"$frame.pgm"
done
sed -n '/^RAW first$/,/^END raw$/p' console.log | sed '1d;$d' | base64 -d >first.bin
art="$build/tests/e2e/expected_art"
"$art" match first.pgm stats Brimwen 2 || fail "the first page is not Brimwen's"
"$art" match previous.pgm stats Aldaricus 1 || fail "the first LCD key did not step to the previous client"
"$art" match stepped.pgm stats Brimwen 2 || fail "the second LCD key did not step to the next client"
# Report 3, 31 zero bytes, and the five rows below row 42 (bits 3-7 of the last band) clear.
[[ $(stat -c %s first.bin) == 992 ]] || fail "the report is not 992 bytes"
od -An -tu1 -v first.bin | tr -s ' ' '\n' | sed '/^$/d' |
  awk 'NR == 1 && $1 != 3 { exit 1 } NR > 1 && NR <= 32 && $1 != 0 { exit 1 }
       NR > 832 && $1 >= 8 { exit 1 }' || fail "header or missing rows not zero"
grep -q '^DRIVER INPUT present$' console.log || fail "hid-lg-g15's input device is missing"
grep -q '^DRIVER LEDS present$' console.log || fail "hid-lg-g15's LEDs are missing"
grep -q '^NODE C222 .*DRIVER=lg-g15$' console.log || fail "hid-lg-g15 did not bind the G15"
slowest=$(awk '/^REPLUG [0-9]+ / { if ($3 > max) max = $3 } END { print max + 0 }' console.log)
[[ $(grep -c '^REPLUG ' console.log) == 21 ]] || fail "not every replug brought the page back"
((slowest <= 2000)) || fail "a page came back after $slowest ms"
read -r _ _ fds_before _ helper_before _ rss_before < <(grep '^BEFORE ' console.log)
read -r _ _ fds_after _ helper_after _ rss_after < <(grep '^AFTER ' console.log)
[[ $fds_before == "$fds_after" && $helper_before == "$helper_after" ]] ||
  fail "descriptors grew: applet $fds_before -> $fds_after, helper $helper_before -> $helper_after"
((rss_after - rss_before <= 64)) || fail "resident memory grew by $((rss_after - rss_before)) KiB"
grep -q '^WRITES g11 0$' console.log || fail "the G11 was written"
grep -q '^WRITES g510k 0$' console.log || fail "the G510's keyboard interface was written"
grep -E '^NAMED /dev/hidraw[0-9]+ g15-writes 0 said: .*is not the LCD' console.log | wc -l |
  grep -qx 2 || fail "a named node of another device was not refused"
grep -E '^NAMED /tmp/lcd-link g15-writes 0 said: .*(symbolic links|Too many levels)' console.log >/dev/null ||
  fail "a linked node was followed"
grep -E '^NAMED /dev/hidraw[0-9]+ g15-writes [1-9]' console.log >/dev/null || fail "the named G15 was not written"
grep -E '^REFUSED g15-writes 0 told 1 terminal-bytes [1-9]' console.log >/dev/null ||
  fail "a node the user may not open: $(grep '^REFUSED' console.log)"
grep -E '^HELPER CapPrm: 0+ CapEff: 0+ .*NoNewPrivs: 1' console.log >/dev/null ||
  fail "the helper keeps privileges: $(grep '^HELPER' console.log)"
grep '^BENCH ' console.log
# The least CPU time (user + system) of each choice's runs, and their ratio.
least() { grep "^BENCH $1 " console.log | awk '{ print $6 + $8 }' | sort -n | head -1; }
none=$(least none); hidraw=$(least hidraw)
echo "BENCH RATIO: a pass with --lcd hidraw costs $(awk -v a="$hidraw" -v b="$none" 'BEGIN { printf "%.2f", a / b }')x one with --lcd none ($hidraw s against $none s of CPU for 1000 passes, the least of 5 runs each)"
echo "HIDRAW CHECK PASSED: slowest page back after a replug ${slowest} ms; descriptors $fds_before, helper $helper_before, resident $rss_before -> $rss_after KiB over 20 replugs"
