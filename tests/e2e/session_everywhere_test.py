#!/usr/bin/env python3
"""A session as a player sees it in all three places: a fake client gains experience and a
level while the applet runs with the frame file, the web view and the log. /session.json and
the /events stream give the numbers, button 3 switches the LCD to the session page and back,
and the log holds the rows the client went through.
Listens on a port, so it runs in namespaces of its own (isolated.sh).
Usage: session_everywhere_test.py APPLET FAKE_CLIENT"""
import csv
import http.client
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

APPLET, FAKE_CLIENT = sys.argv[1], sys.argv[2]
PORT = 18715
LEVEL_ONE_MAX = 118  # the level table's first entry: 10 + 50 + 118 is level 2 with 60


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def line_within(stream, seconds):
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline().strip() if ready else None


class FakeClient:
    def __init__(self, *options):
        self.process = subprocess.Popen([FAKE_CLIENT, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        if line_within(self.process.stdout, 5) != "ready":
            fail("the fake client did not start")

    def say(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        if line_within(self.process.stdout, 5) != "ok":
            fail(f"the fake client refused {command!r}")


def request(method, path, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=5)
    connection.request(method, path, headers=headers or {})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, body


def shown_session():
    status, body = request("GET", "/session.json")
    if status != 200:
        fail(f"/session.json gave {status}")
    shown = [c for c in json.loads(body)["clients"] if c["shown"]]
    return shown[0] if shown else None


def wait_for(what, predicate, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    fail("waited in vain for " + what)


def session_event_within(seconds):
    connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=seconds)
    connection.request("GET", "/events")
    response = connection.getresponse()
    deadline = time.monotonic() + seconds
    event = None
    while time.monotonic() < deadline:
        line = response.fp.readline().decode().strip()
        if line.startswith("event:"):
            event = line[6:].strip()
        elif line.startswith("data:") and event == "session":
            connection.close()
            return json.loads(line[5:])
    connection.close()
    fail("no session event on /events")


def frame_bytes(path):
    """The page below its top band: the clock there ticks every second."""
    with open(path, "rb") as file:
        data = file.read()
    pixels = data[len(data) - 160 * 43:]
    return pixels[160 * 12:]


def press(button):
    status, _ = request("POST", f"/button/{button}", {"X-Qvo-Press": "1"})
    if status != 204:
        fail(f"button {button} gave {status}")


def main():
    folder = tempfile.mkdtemp(prefix="qvo-session-")
    os.chmod(folder, 0o755)
    frames = os.path.join(folder, "frames")  # the applet run as root leaves uid 0
    os.mkdir(frames)
    os.chmod(frames, 0o777)
    logs = os.path.join(folder, "logs")
    os.mkdir(logs)
    frame = os.path.join(frames, "lcd.pgm")

    client = FakeClient("--name", "Sessi\\xFCn", "--level", "1", "--exp", "10")
    applet = subprocess.Popen([APPLET, "--lcd", "file:" + frame, "--web", str(PORT),
                               "--log", logs], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True)
    if not (line_within(applet.stdout, 10) or "").startswith("Web view:"):
        fail("the applet did not start its web view: " + applet.stderr.read())
    first = wait_for("the first session", shown_session)
    if first["name"] != "Sessiün" or first["expGained"] != 0 or first["level"] != 1:
        fail(f"the first session: {first}")

    time.sleep(1.2)  # the log keeps what a second ended with: one state a second
    client.say("gain 50")
    wait_for("50 gained", lambda: shown_session()["expGained"] == 50)
    time.sleep(1.2)
    client.say(f"gain {LEVEL_ONE_MAX}")  # 10 + 50 + 118: over level 1's end into level 2
    numbers = wait_for("the level-up", lambda: (s := shown_session())["levelsGained"] == 1 and s)
    if numbers["expGained"] != 50 + LEVEL_ONE_MAX or numbers["level"] != 2:
        fail(f"after the level-up: {numbers}")
    rated = wait_for("a rate once a second was played", lambda: (s := shown_session())[
        "expPerHourSession"] and s)
    if rated["expPerHourSession"] <= 0 or rated["secondsToNextLevel"] is None:
        fail(f"the rates after a gain: {rated}")
    time.sleep(1.2)
    client.say("die 30")
    lost = wait_for("the loss", lambda: (s := shown_session())["expLost"] == 30 and s)
    if lost["expGained"] != 50 + LEVEL_ONE_MAX:
        fail(f"a loss changed the gain: {lost}")

    event = session_event_within(10)
    if "Sessi" not in json.dumps(event):
        fail(f"the session event names no client: {event}")

    stats_page = frame_bytes(frame)
    press(3)
    wait_for("the session page", lambda: frame_bytes(frame) != stats_page)
    press(3)
    wait_for("the stats page again", lambda: frame_bytes(frame) == stats_page)

    applet.send_signal(signal.SIGTERM)
    if applet.wait(10) != 0:
        fail(f"the applet ended with {applet.returncode}: {applet.stderr.read()}")
    names = os.listdir(logs)
    with open(os.path.join(logs, names[0]), newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file))
    levels_and_exp = [(row[3], row[4]) for row in rows[1:]]
    for expected in [("1", "10"), ("1", "60"), ("2", "60"), ("2", "30")]:
        if expected not in levels_and_exp:
            fail(f"the log misses level and exp {expected}: {levels_and_exp}")
    if any(row[2] != "Sessiün" for row in rows[1:]):
        fail(f"the log's names: {rows}")
    client.process.stdin.close()
    client.process.wait(5)
    print("PASS the session in /session.json, /events, on the LCD's session page and in the log")


main()
