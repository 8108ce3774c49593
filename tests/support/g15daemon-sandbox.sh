#!/usr/bin/env bash
# Runs the real g15daemon against the stand-in libg15.so.1 (tests/support/virtual_g15)
# so end-to-end tests see a daemon without a keyboard. The daemon lives in a private
# mount namespace: its /etc/g15daemon.conf, /run/g15daemon.pid and plugin set stay
# there, and the host is left untouched. Needs root (unshare -m).
#
#   g15daemon-sandbox.sh start  DIR LIBDIR   returns once 127.0.0.1:15550 listens
#                                            (QVO_VG15_CLOCK_DELAY_MS=N: the clock N ms late)
#   g15daemon-sandbox.sh stop   DIR          returns once the daemon and port are gone
#   g15daemon-sandbox.sh status DIR          exit 0 when running, 3 when not
#
# DIR receives lcd.pbm, frames, keys (see README.md), g15daemon.pid and g15daemon.log.
set -euo pipefail

readonly PORT=15550
readonly DAEMON=/usr/sbin/g15daemon
readonly START_TIMEOUT_S=5
readonly STOP_TIMEOUT_S=8

die() { echo "g15daemon-sandbox: $*" >&2; exit 1; }

usage() {
    echo "usage: $0 start DIR LIBDIR | stop DIR | status DIR" >&2
    exit 2
}

# A zombie still answers kill -0, so look at the process state instead.
is_alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

# Our pid file names a process only while that process is still the sandbox
# (the wrapper shell before exec, the daemon after); guards against reused PIDs.
recorded_pid() {
    local pid
    pid=$(cat "$DIR/g15daemon.pid" 2>/dev/null) || return 1
    [[ $pid =~ ^[0-9]+$ ]] && is_alive "$pid" || return 1
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -xF "QVO_VG15_DIR=$DIR" >/dev/null || return 1
    echo "$pid"
}

# The daemon opens the port while loading plugins, before it installs its signal
# handlers; a SIGTERM in that window kills it without its clean shutdown.
handles_sigterm() {
    local caught
    caught=$(awk '/^SigCgt:/{print $2}' "/proc/$1/status" 2>/dev/null) || return 1
    [[ -n $caught ]] && (( 0x$caught & (1 << 14) ))
}

port_listening() {
    if command -v ss >/dev/null; then
        [[ -n $(ss -Hltn "sport = :$PORT" 2>/dev/null) ]]
    else
        (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null
    fi
}

# Runs inside the new mount namespace, then becomes the daemon.
# $1 = DIR, $2 = LIBDIR
read -r -d '' NAMESPACE_SETUP <<'EOF' || true
set -e
mount -t tmpfs -o mode=0755 virtual_g15_run /run
[ -L /var/run ] || mount -t tmpfs -o mode=0755 virtual_g15_varrun /var/run
private=/run/.virtual_g15
mkdir -p "$private/etc-upper" "$private/etc-work" "$private/plugins"
if ! mount -t overlay virtual_g15_etc \
        -o "lowerdir=/etc,upperdir=$private/etc-upper,workdir=$private/etc-work" /etc 2>/dev/null; then
    mkdir -p "$private/etc"
    cp -a /etc/. "$private/etc/"
    mount --bind "$private/etc" /etc
fi
# Start from the daemon's defaults, not from a host configuration.
rm -f /etc/g15daemon.conf
# Only the clock and the TCP server: the uinput plugin would feed keys to the host. The
# daemon boots its plugins in the order the folder lists them, and a tmpfs lists the newest
# first: the TCP server (the port) comes before the clock, so a client can connect before
# the clock's screen registers and takes the front, as on a loaded machine.
for plugins in /usr/lib/*/g15daemon/*/plugins; do
    [ -d "$plugins" ] || continue
    cp "$plugins"/g15plugin_clock.so "$private/plugins/"
    cp "$plugins"/g15plugin_tcpserver.so "$private/plugins/"
    mount --bind "$private/plugins" "$plugins"
done
echo $$ >"$1/g15daemon.pid"
export LD_LIBRARY_PATH="$2"
# QVO_VG15_CLOCK_DELAY_MS=N: the clock plugin loads N ms late (slow_clock_load.c).
if [ -n "${QVO_VG15_CLOCK_DELAY_MS:-}" ]; then export LD_PRELOAD="$2/libslow_clock_load.so"; fi
# -d keeps it in the foreground (no fork, so the PID above stays right) and logs to
# stderr instead of syslog; -u root keeps it from dropping to nobody, which could
# not write into DIR.
exec /usr/sbin/g15daemon -d 1 -u root
EOF

start() {
    [[ $(id -u) -eq 0 ]] || die "start needs root (unshare -m)"
    [[ -x $DAEMON ]] || die "$DAEMON missing: apt-get install g15daemon"
    [[ -f $LIBDIR/libg15.so.1 ]] || die "no libg15.so.1 in $LIBDIR (build target virtual_g15)"
    [[ -z ${QVO_VG15_CLOCK_DELAY_MS:-} || -f $LIBDIR/libslow_clock_load.so ]] ||
        die "no libslow_clock_load.so in $LIBDIR (build target slow_clock_load)"
    local hidden
    for hidden in /run /var/run /etc; do
        [[ $DIR/ == "$hidden"/* || $LIBDIR/ == "$hidden"/* ]] &&
            die "DIR and LIBDIR must not be under $hidden: the sandbox covers it"
    done
    local pid
    if pid=$(recorded_pid); then die "already running as PID $pid"; fi
    rm -f "$DIR/g15daemon.pid"
    port_listening && die "127.0.0.1:$PORT is already taken (a g15daemon on the host?)"

    : >"$DIR/g15daemon.log"
    QVO_VG15_DIR=$DIR setsid unshare --mount --propagation private \
        bash -c "$NAMESPACE_SETUP" virtual_g15 "$DIR" "$LIBDIR" \
        </dev/null >>"$DIR/g15daemon.log" 2>&1 &
    wait_until_listening
}

wait_until_listening() {
    local deadline=$((SECONDS + START_TIMEOUT_S)) pid=""
    while ((SECONDS <= deadline)); do
        pid=$(cat "$DIR/g15daemon.pid" 2>/dev/null) || pid=""
        if [[ -n $pid ]] && ! is_alive "$pid"; then
            fail_start "exited before listening"
        fi
        if [[ -n $pid ]] && port_listening && handles_sigterm "$pid"; then
            echo "g15daemon running as PID $pid on 127.0.0.1:$PORT"
            return 0
        fi
        sleep 0.05
    done
    # Only our own child can be named in the file this soon after launching it.
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    fail_start "did not listen within ${START_TIMEOUT_S}s"
}

fail_start() {
    rm -f "$DIR/g15daemon.pid"
    echo "g15daemon-sandbox: daemon $1 on 127.0.0.1:$PORT; log:" >&2
    tail -n 20 "$DIR/g15daemon.log" >&2 || true
    exit 1
}

# Its draw thread can sleep on a condition that only a screen update wakes (the
# timed wait uses the wrong clock), so after SIGTERM the daemon may hang until
# something is drawn. A client frame is such an update.
poke_with_frame() {
    (
        exec 3<>"/dev/tcp/127.0.0.1/$PORT" || exit 0
        read -r -t 1 -N 16 _ <&3 || exit 0
        printf 'GBUF' >&3
        head -c 6880 /dev/zero >&3
        sleep 0.1
    ) 2>/dev/null || true
}

stop() {
    local pid deadline
    if pid=$(recorded_pid); then
        deadline=$((SECONDS + STOP_TIMEOUT_S))
        # Repeat the signal: one that lands just before the daemon's pause() is lost.
        while is_alive "$pid" && ((SECONDS < deadline)); do
            kill -TERM "$pid" 2>/dev/null || true
            for _ in 1 2 3 4 5 6 7 8 9 10; do
                is_alive "$pid" || break
                sleep 0.05
            done
            is_alive "$pid" && poke_with_frame
        done
        if is_alive "$pid"; then
            echo "g15daemon-sandbox: PID $pid ignored SIGTERM, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
            while is_alive "$pid"; do sleep 0.05; done
        fi
    fi
    rm -f "$DIR/g15daemon.pid"
    deadline=$((SECONDS + STOP_TIMEOUT_S))
    while port_listening; do
        ((SECONDS < deadline)) || die "127.0.0.1:$PORT still listening, but not by our daemon"
        sleep 0.05
    done
}

status() {
    local pid
    if pid=$(recorded_pid); then
        echo "running (PID $pid)"
        return 0
    fi
    echo "stopped"
    return 3
}

(($# >= 2)) || usage
COMMAND=$1
DIR=$(realpath -- "$2") || die "no such directory: $2"
[[ -d $DIR ]] || die "not a directory: $2"
case $COMMAND in
    start)
        (($# == 3)) || usage
        LIBDIR=$(realpath -- "$3") || die "no such directory: $3"
        start ;;
    stop) stop ;;
    status) status ;;
    *) usage ;;
esac
