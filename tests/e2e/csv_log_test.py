#!/usr/bin/env python3
"""The --log file as a player gets it: the applet beside a fake client whose values change,
the file read back with Python's csv module. Also: a name taken in that second (by a file or a
link) is never written over or through, a folder that is not there ends the applet at start,
and a disk that fills up during the run is told once while the LCD goes on.
Mounts a tmpfs, so it runs in namespaces of its own (isolated.sh).
Usage: csv_log_test.py APPLET FAKE_CLIENT"""
import calendar
import csv
import glob
import os
import re
import select
import stat
import subprocess
import sys
import tempfile
import time

APPLET, FAKE_CLIENT = sys.argv[1], sys.argv[2]
HEADER = ["time_utc", "pid", "name", "level", "exp", "hp", "hp_max", "mp", "mp_max",
          "skill_points", "strength", "intelligence"]
FILE_NAME = re.compile(r"^qvo-lcd-\d{8}-\d{6}\.csv$")
ISO_UTC = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class FakeClient:
    def __init__(self, *options):
        self.process = subprocess.Popen([FAKE_CLIENT, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.expect("ready")

    def expect(self, line):
        ready, _, _ = select.select([self.process.stdout], [], [], 5)
        got = self.process.stdout.readline().strip() if ready else None
        if got != line:
            fail(f"fake client said {got!r}, not {line!r}")

    def set(self, key, value):
        self.process.stdin.write(f"{key} {value}\n")
        self.process.stdin.flush()
        self.expect("ok")

    def end(self):
        self.process.stdin.close()
        self.process.wait(5)


def run_applet(folder, passes, extra=()):
    return subprocess.Popen([APPLET, "--lcd", "none", "--log", folder, "--passes", str(passes),
                             *extra], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def log_files(folder):
    return sorted(name for name in os.listdir(folder) if FILE_NAME.match(name))


def read_rows(path):
    with open(path, newline="", encoding="utf-8") as file:
        return list(csv.reader(file, strict=True))


# The hp of the last whole row so far; None while a row is half written.
def last_hp_written(path):
    try:
        rows = read_rows(path)
    except csv.Error:
        return None
    return rows[-1][5] if len(rows[-1]) == len(HEADER) else None


def wait_for_file(folder, timeout=5):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if log_files(folder):
            return os.path.join(folder, log_files(folder)[0])
        time.sleep(0.05)
    fail("no log file appeared")


def rows_and_values_follow_the_client(folder):
    # A name with a comma, a quote and the byte 0xFC (ü in Windows-1252).
    client = FakeClient("--name", 'M\\xFCller, "Ed"')
    applet = run_applet(folder, 40)
    wait_for_file(folder)
    time.sleep(1.2)
    client.set("exp", "900000")
    time.sleep(1.2)
    client.set("hp", "5")
    if applet.wait(15) != 0:
        fail("the applet ended with %d: %s" % (applet.returncode, applet.stderr.read()))
    [name] = log_files(folder)
    path = os.path.join(folder, name)
    mode = stat.S_IMODE(os.stat(path).st_mode)
    if mode != 0o600:
        fail(f"{name} has mode {mode:o}, not 600 (umask {os.umask(0):o})")
    rows = read_rows(path)
    if rows[0] != HEADER:
        fail(f"header {rows[0]}")
    body = rows[1:]
    values = [(row[4], row[5]) for row in body]
    if values != [("880658", "617"), ("900000", "617"), ("900000", "5")]:
        fail(f"rows of (exp, hp) {values}; all rows: {body}")
    for row in body:
        if len(row) != len(HEADER) or row[1] != str(client.process.pid):
            fail(f"row {row}")
        if row[2] != 'Müller, "Ed"':
            fail(f"name {row[2]!r}")
        if not ISO_UTC.match(row[0]):
            fail(f"time {row[0]!r}")
        seconds = calendar.timegm(time.strptime(row[0], "%Y-%m-%dT%H:%M:%SZ"))
        if abs(seconds - time.time()) > 30:
            fail(f"time {row[0]} is not UTC now")
    times = [row[0] for row in body]
    if times != sorted(set(times)):
        fail(f"one row a second in order: {times}")
    client.end()
    print("PASS rows, quoting, UTF-8, mode 600")


def local_names(around):
    return ["qvo-lcd-%s.csv" % time.strftime("%Y%m%d-%H%M%S", time.localtime(around + offset))
            for offset in range(-1, 12)]


def a_taken_name_is_never_written_over_or_through(folder):
    victim = os.path.join(folder, "victim")
    with open(victim, "w") as file:
        file.write("not the log's")
    for plant in ("file", "link", "dangling link"):
        names = local_names(time.time())
        for name in names:
            path = os.path.join(folder, name)
            if plant == "file":
                with open(path, "w") as file:
                    file.write("an earlier applet's log")
            else:
                os.symlink(victim if plant == "link" else path + ".target", path)
        applet = run_applet(folder, 3)
        error = applet.stderr.read()
        if applet.wait(10) != 1 or "exists already" not in error:
            fail(f"with a {plant} at the name: exit {applet.returncode}, {error!r}")
        for name in names:
            path = os.path.join(folder, name)
            if plant == "file" and open(path).read() != "an earlier applet's log":
                fail(f"{name} was written over")
            if os.path.exists(path + ".target"):
                fail(f"a file was made through the link {name}")
            os.remove(path)
        if open(victim).read() != "not the log's":
            fail("written through a link")
    print("PASS a taken name stops the second applet clearly")


def a_missing_folder_ends_the_applet(folder):
    missing = os.path.join(folder, "missing")
    applet = run_applet(missing, 3)
    error = applet.stderr.read()
    if applet.wait(10) != 1 or missing not in error or "No such file" not in error:
        fail(f"a missing folder: exit {applet.returncode}, {error!r}")
    print("PASS a missing folder", flush=True)


def the_game_gets_no_descriptor_of_the_log(folder):
    listing = os.path.join(folder, "descriptors")
    applet = subprocess.run([APPLET, "--lcd", "none", "--log", folder, "--", "/bin/sh", "-c",
                             f"ls -l /proc/$$/fd > {listing}"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, timeout=30)
    if applet.returncode != 0 or len(log_files(folder)) != 1:
        fail(f"with a command: exit {applet.returncode}, {applet.stderr!r}")
    with open(listing) as file:
        descriptors = file.read()
    if "qvo-lcd-" in descriptors or not descriptors:
        fail("the game holds the log open:\n" + descriptors)
    print("PASS the game gets no descriptor of the log", flush=True)


def mount_tmpfs(path, size):
    os.mkdir(path)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "qvo_log", path],
                   check=True)


def fill(folder):
    with open(os.path.join(folder, "filler"), "ab", buffering=0) as file:
        try:
            while True:
                file.write(b"x" * 4096)
        except OSError:
            pass


def a_full_disk_is_told_once_and_the_lcd_goes_on(folder):
    full = os.path.join(folder, "full")
    mount_tmpfs(full, "64k")
    fill(full)
    applet = run_applet(full, 3)
    error = applet.stderr.read()
    if applet.wait(10) != 1 or "No space left" not in error:
        fail(f"no room for the header: exit {applet.returncode}, {error!r}")
    for name in log_files(full):
        os.remove(os.path.join(full, name))
    os.remove(os.path.join(full, "filler"))

    # One page of room: the header and about 30 rows of a long name, then the disk is full.
    client = FakeClient("--name", "\\x80" * 21)
    # Run as root the applet leaves uid 0: its frame goes to a folder anyone may write to.
    os.chmod(folder, 0o755)
    frames = os.path.join(folder, "frames")
    os.mkdir(frames)
    os.chmod(frames, 0o777)
    frame = os.path.join(frames, "lcd.pgm")
    applet = subprocess.Popen([APPLET, "--lcd", "file:" + frame, "--log", full],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wait_for_file(full)
    fill(full)
    told, hp = "", 0
    deadline = time.monotonic() + 60
    while "No space left" not in told and time.monotonic() < deadline:
        hp += 1
        client.set("hp", str(hp))
        ready, _, _ = select.select([applet.stderr], [], [], 0.5)
        if ready:
            told += os.read(applet.stderr.fileno(), 4096).decode()
    if "No space left" not in told:
        fail("a full disk was not told: " + told)
    for more in range(3):
        hp += 1
        client.set("hp", str(hp))
        time.sleep(0.6)
    if os.stat(frame).st_mtime < time.time() - 1:
        fail("the LCD stopped")
    os.remove(os.path.join(full, "filler"))  # room again: the rows that waited follow
    # Rows go out once a second; a loaded machine may take longer than that.
    path, deadline = os.path.join(full, log_files(full)[0]), time.monotonic() + 30
    while time.monotonic() < deadline and last_hp_written(path) != str(hp):
        time.sleep(0.2)
    applet.terminate()
    ready, _, _ = select.select([applet.stderr], [], [], 5)
    told += applet.stderr.read()
    if applet.wait(5) != 0:
        fail(f"the applet ended with {applet.returncode}")
    if told.count("No space left") != 1:
        fail("told more than once: " + told)
    rows = read_rows(os.path.join(full, log_files(full)[0]))
    hps = [int(row[5]) for row in rows[1:]]
    if any(len(row) != len(HEADER) for row in rows) or hps != sorted(set(hps)) or hps[-1] != hp:
        fail(f"rows after the full disk: {rows[-5:]}")
    client.end()
    print("PASS a full disk: told once, the LCD went on, no broken row")


def main():
    os.umask(0)  # a permissive umask must not open the log to others
    folder = tempfile.mkdtemp(prefix="qvo-log-")
    rows_and_values_follow_the_client(os.path.join(folder))
    for test in (a_taken_name_is_never_written_over_or_through, a_missing_folder_ends_the_applet,
                 the_game_gets_no_descriptor_of_the_log,
                 a_full_disk_is_told_once_and_the_lcd_goes_on):
        sub = tempfile.mkdtemp(prefix="qvo-log-")
        test(sub)
    print("PASS")


main()
