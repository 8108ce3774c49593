// The web view in headless Chromium (Debian's, never a downloaded one), against the real
// applet and two fake clients, and its session numbers and plot against the session feeder,
// which drives the view as the loop does, as one of its displays. Run it in namespaces of its own
// (tests/support/isolated.sh):
//   node web_view_test.mjs APPLET FAKE_CLIENT EXPECTED_ART OUTPUT_DIR SESSION_FEEDER
import { spawn, execFileSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";

const [applet, fakeClient, expectedArt, outputDir, sessionFeeder] = process.argv.slice(2);
const port = 8715;
const feederPort = 8716;
const url = `http://127.0.0.1:${port}/`;
const work = mkdtempSync(join(tmpdir(), "qvo-web-"));
// Run as root the applet leaves uid 0: its frame goes to a folder anyone may write to.
chmodSync(work, 0o777);
const pgmPath = join(work, "lcd.pgm");
const children = [];
let failures = 0;

function check(condition, what) {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  if (!condition) failures++;
  return condition;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts a program and resolves with it once a line of its output satisfies `ready`. Every
// line it prints is kept in `child.lines`.
function start(command, args, ready) {
  const child = spawn(command, args, { stdio: ["pipe", "pipe", "inherit"] });
  children.push(child);
  child.lines = [];
  const lines = createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command} did not start`)), 10000);
    lines.on("line", (line) => {
      child.lines.push(line);
      if (ready(line)) {
        clearTimeout(timer);
        resolve(child);
      }
    });
  });
}

// Waits until the program prints the line (after the ones already seen); false after 10 s.
async function printed(child, wanted, from = 0) {
  for (const deadline = Date.now() + 10000; Date.now() < deadline; await sleep(20)) {
    if (child.lines.slice(from).includes(wanted)) return true;
  }
  return false;
}

// Sends the session feeder a command and waits until it has done it.
async function feed(feeder, command) {
  const from = feeder.lines.length;
  feeder.stdin.write(command + "\n");
  return printed(feeder, "done", from);
}

// The applet's own frame from its PGM file, as rows of '#' (lit) and '.'.
function pgmRows() {
  try {
    const bytes = readFileSync(pgmPath);
    const header = "P5\n160 43\n255\n";
    if (bytes.subarray(0, header.length).toString("latin1") !== header) return null;
    let rows = "";
    for (let i = 0; i < 6880; i++) {
      rows += bytes[header.length + i] < 128 ? "#" : ".";
      if (i % 160 === 159) rows += "\n";
    }
    return rows;
  } catch {
    return null;
  }
}

function expectedRows(name, client) {
  return execFileSync(expectedArt, ["--rows", "stats", name, String(client)]).toString();
}

// Equal but for the clock at the top right, which moves while the test runs.
function sameButClock(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = i % 161;
    const y = Math.floor(i / 161);
    if (a[i] !== b[i] && !(x >= 124 && x <= 158 && y >= 1 && y <= 8)) return false;
  }
  return true;
}

// An 8-bit RGB or RGBA, non-interlaced PNG (what Chromium's screenshots are) as bytes.
function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = { 2: 3, 6: 4 }[png[25]];
  if (png[24] !== 8 || !channels || png[28] !== 0) throw new Error("unexpected screenshot format");
  const chunks = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") chunks.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const value = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
                  : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + i] = (value + predictor) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// What the page shows, read back from a screenshot of the drawn LCD: every screen pixel of
// an LCD pixel must have exactly the lit or the unlit colour (drawn crisp, no smoothing).
async function shownRows(page) {
  const box = await page.evaluate(() => {
    const canvas = document.getElementById("frame");
    const r = canvas.getBoundingClientRect();
    return { x: r.left + canvas.clientLeft, y: r.top + canvas.clientTop, scale: Number(canvas.dataset.scale) };
  });
  const s = box.scale;
  const png = await page.screenshot({ clip: { x: box.x, y: box.y, width: 160 * s, height: 43 * s } });
  const { pixels, channels } = decodePng(png);
  const lit = [26, 36, 12];
  const unlit = [152, 176, 84];
  const width = 160 * s;
  let rows = "";
  let blurred = 0;
  for (let y = 0; y < 43; y++) {
    for (let x = 0; x < 160; x++) {
      const colours = new Set();
      for (let dy = 0; dy < s; dy++) {
        for (let dx = 0; dx < s; dx++) {
          const o = ((y * s + dy) * width + x * s + dx) * channels;
          colours.add(`${pixels[o]},${pixels[o + 1]},${pixels[o + 2]}`);
        }
      }
      const only = colours.size === 1 ? [...colours][0] : "";
      if (only === lit.join(",")) rows += "#";
      else if (only === unlit.join(",")) rows += ".";
      else { rows += "?"; blurred++; }
    }
    rows += "\n";
  }
  return { rows, blurred, scale: s };
}

// The image of /frame.png, decoded by the browser, as rows (dark = lit).
async function pngRows(page) {
  return page.evaluate(async () => {
    const bitmap = await createImageBitmap(await (await fetch("/frame.png")).blob());
    if (bitmap.width !== 160 || bitmap.height !== 43) return `size ${bitmap.width}x${bitmap.height}`;
    const canvas = new OffscreenCanvas(160, 43);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, 160, 43).data;
    let rows = "";
    for (let i = 0; i < 6880; i++) {
      rows += data[i * 4] === 0 ? "#" : data[i * 4] === 255 ? "." : "?";
      if (i % 160 === 159) rows += "\n";
    }
    return rows;
  });
}

// Waits until the page, the PGM (read before and after) and `extra` agree; the clock may
// tick between two reads, so a disagreement is retried for a while.
async function agreeing(page, read, wanted, timeout = 8000) {
  const deadline = Date.now() + timeout;
  let last = {};
  while (Date.now() < deadline) {
    const before = pgmRows();
    const shown = await read(page);
    const after = pgmRows();
    last = { before, shown, after };
    if (before && before === after && shown.rows === before && (!wanted || sameButClock(before, wanted))) {
      return { ok: true, ...last };
    }
    await sleep(100);
  }
  console.log(`page equals PGM: ${last.shown?.rows === last.before}, PGM as expected: ${sameButClock(last.before, wanted)}`);
  const differ = [];
  for (let i = 0; last.before && last.shown && i < last.before.length; i++) {
    if (last.before[i] !== last.shown.rows[i]) differ.push(`${i % 161},${Math.floor(i / 161)}`);
  }
  console.log(`differing pixels: ${differ.length}: ${differ.slice(0, 20).join(" ")}`);
  console.log(`page:\n${last.shown?.rows}\nPGM:\n${last.before}\nexpected:\n${wanted}`);
  return { ok: false, ...last };
}

// The numbers shown under the LCD, by field.
async function shownNumbers(page) {
  return page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll("#numbers [data-field]")].map((e) => [e.dataset.field, e.textContent])));
}

// How many of the plot's pixels have each line's colour (exp, HP, MP), and how many samples
// it drew.
async function plotInk(page) {
  return page.evaluate(() => {
    const plot = document.getElementById("plot");
    const data = plot.getContext("2d").getImageData(0, 0, plot.width, plot.height).data;
    const lines = [[242, 193, 78], [232, 85, 78], [78, 143, 232]];
    const counts = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) {
      lines.forEach(([r, g, b], n) => {
        const near = Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 40;
        if (near && data[i + 3] > 220) counts[n]++;
      });
    }
    return { counts, samples: Number(plot.dataset.samples) };
  });
}

async function until(page, predicate, arg) {
  return page.waitForFunction(predicate, arg, { timeout: 8000 }).then(() => true, () => false);
}

const fieldIs = ([field, text]) =>
  document.querySelector(`#numbers [data-field="${field}"]`)?.textContent === text;

// The session feeder's two clients: 50 exp a second on the first, 100 on the second
// ('Brim"\wün', whose name the feeder holds in Windows-1252), 120 lost after 20 s.
async function sessionChecks(browser) {
  const feederUrl = `http://127.0.0.1:${feederPort}/`;
  const feeder = await start(sessionFeeder, [String(feederPort)], (line) => line === `Web view: ${feederUrl}`);
  check(await feed(feeder, "play 30"), "the feeder played 30 seconds");
  const page = await browser.newPage();
  await page.goto(feederUrl);
  const first = await until(page, () => document.getElementById("session").dataset.state === "shown");
  const numbers = await shownNumbers(page);
  const expected = {
    name: "Aldaricus", expPerHourRecent: "180.000", expPerHourSession: "180.000",
    secondsToNextLevel: "0:00:10", playSeconds: "0:00:30", expGained: "1.500", expLost: "120",
    levelsGained: "1",
  };
  check(first && JSON.stringify(numbers) === JSON.stringify(expected),
        `the shown client's numbers are under the LCD (${JSON.stringify(numbers)})`);
  const ink = await plotInk(page);
  check(ink.samples >= 25 && ink.counts.every((n) => n > 100),
        `the plot draws exp, HP and MP over the session (${JSON.stringify(ink)})`);

  await feed(feeder, "play 5");
  const live = await until(page, fieldIs, ["playSeconds", "0:00:35"]);
  const later = await plotInk(page);
  check(live && later.samples > ink.samples, `the numbers and the plot go on live (${later.samples} samples)`);

  let from = feeder.lines.length;
  await page.click('button[data-button="2"]');
  const pressed2 = await printed(feeder, "pressed 2", from);
  const stepped = await until(page, fieldIs, ["name", 'Brim"\\wün']);
  const other = await shownNumbers(page);
  check(pressed2 && stepped && other.expGained === "3.500",
        `button 2 shows the other client's numbers, its name in UTF-8 (${JSON.stringify(other)})`);
  check((await plotInk(page)).samples >= 25, "and its whole session's plot");

  from = feeder.lines.length;
  const framesBefore = await page.evaluate(() => Number(document.getElementById("frame").dataset.frames));
  await page.click('button[data-button="3"]');
  const pressed3 = await printed(feeder, "pressed 3", from);
  const redrawn = await until(page, (n) => Number(document.getElementById("frame").dataset.frames) > n, framesBefore);
  check(pressed3 && redrawn, "button 3 reaches the loop, which switches the page");

  const listed = await page.evaluate(async () => (await fetch("/session.json")).json());
  check(listed.clients.length === 2 && listed.clients[1].name === 'Brim"\\wün' &&
        listed.clients[1].shown === true && listed.clients[0].shown === false &&
        listed.clients[0].expGained === 1750 && listed.clients[0].expPerHourRecent === 180000,
        `/session.json lists both clients (${JSON.stringify(listed).slice(0, 160)}…)`);

  await feed(feeder, "rename 1 <b>Cyd</b>");
  const renamed = await until(page, fieldIs, ["name", "<b>Cyd</b>"]);
  const restarted = await plotInk(page);
  check(renamed && restarted.samples <= 1, `another character starts a new plot (${restarted.samples} samples)`);
  check(await page.evaluate(() => document.querySelector("#numbers b") === null),
        "a name is shown as text, never as markup");
  await feed(feeder, "play 3");

  const numbersOnly = await browser.newPage();
  await numbersOnly.goto(feederUrl + "?show=numbers&theme=transparent");
  await until(numbersOnly, fieldIs, ["name", "<b>Cyd</b>"]);
  const onlyNumbers = await numbersOnly.evaluate(() => ({
    frame: getComputedStyle(document.getElementById("frame")).display,
    session: getComputedStyle(document.getElementById("session")).display,
    name: document.querySelector('#numbers [data-field="name"]').textContent,
  }));
  check(onlyNumbers.frame === "none" && onlyNumbers.session !== "none" && onlyNumbers.name === "<b>Cyd</b>",
        `?show=numbers hides the LCD picture (${JSON.stringify(onlyNumbers)})`);
  await numbersOnly.screenshot({ path: join(outputDir, "web-view-numbers.png") });
  await numbersOnly.close();

  const lcdOnly = await browser.newPage();
  await lcdOnly.goto(feederUrl + "?show=lcd");
  await until(lcdOnly, () => Number(document.getElementById("frame").dataset.frames) > 0);
  const onlyLcd = await lcdOnly.evaluate(() => ({
    frame: getComputedStyle(document.getElementById("frame")).display,
    session: getComputedStyle(document.getElementById("session")).display,
  }));
  check(onlyLcd.frame !== "none" && onlyLcd.session === "none",
        `?show=lcd hides the numbers (${JSON.stringify(onlyLcd)})`);
  await lcdOnly.close();

  await page.screenshot({ path: join(outputDir, "web-view-session.png") });

  // A page left open for 30 hours of play, fed an hour at a time: its own copy stays bounded,
  // the last hour a second apart, the time before at least a minute apart.
  const thinned = await page.evaluate(() => {
    const client = { name: "Ada", expPerHourRecent: null, expPerHourSession: null,
                     secondsToNextLevel: null, playSeconds: 0, expGained: 0, expLost: 0, levelsGained: 0 };
    showSession({ client, restart: true, samples: [] });
    for (let hour = 0; hour < 30; hour++) {
      const batch = [];
      for (let t = hour * 3600; t < (hour + 1) * 3600; t++) batch.push([t, t, 50, 100, 20, 40]);
      showSession({ client, restart: false, samples: batch });
    }
    const last = samples[samples.length - 1][0];
    const older = samples.filter((s) => s[0] <= last - 3600);
    const gaps = older.slice(1).map((s, i) => s[0] - older[i][0]);
    return { size: samples.length, lastHour: samples.length - older.length, last,
             smallestGap: Math.min(...gaps) };
  });
  check(thinned.size <= 3600 + 2880 + 120 && thinned.lastHour === 3600 && thinned.last === 30 * 3600 - 1 &&
        thinned.smallestGap >= 60, `the page's plot stays bounded over a long session (${JSON.stringify(thinned)})`);
  await page.close();
}

async function main() {
  for (const name of ["Aldaricus", "Brimwen"]) {
    await start(fakeClient, ["--name", name], (line) => line === "ready");
  }
  const appletProcess = await start(applet, ["--lcd", `file:${pgmPath}`, "--web", String(port)],
                                    (line) => line === `Web view: ${url}`);
  check(true, `the applet prints its URL ${url}`);

  const browser = await chromium.launchPersistentContext(join(work, "profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1000, height: 800 },
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  try {
    const page = browser.pages()[0] ?? (await browser.newPage());
    await page.goto(url);
    await page.waitForFunction(() => Number(document.getElementById("frame").dataset.frames) > 0);

    const screenRead = (p) => shownRows(p);
    // Two clients: the applet starts on the second.
    let seen = await agreeing(page, screenRead, expectedRows("Brimwen", 2));
    check(seen.ok, "the page shows the applet's frame pixel for pixel (client 2 of 2)");
    check(seen.shown.blurred === 0 && seen.shown.scale === 6,
          `drawn crisp at the largest whole scale that fits (scale ${seen.shown.scale}, ${seen.shown.blurred} blurred)`);

    await page.keyboard.press("1");
    seen = await agreeing(page, screenRead, expectedRows("Aldaricus", 1));
    check(seen.ok, "key 1 steps to the previous client");
    await page.click('button[data-button="2"]');
    seen = await agreeing(page, screenRead, expectedRows("Brimwen", 2));
    check(seen.ok, "a click on button 2 shows the next client");

    const png = await agreeing(page, async (p) => ({ rows: await pngRows(p) }));
    check(png.ok, "/frame.png is the applet's frame, one pixel per LCD pixel, dark on light");

    await page.screenshot({ path: join(outputDir, "web-view.png") });

    const overlay = await browser.newPage();
    await overlay.goto(url + "?theme=transparent");
    await overlay.waitForFunction(() => Number(document.getElementById("frame").dataset.frames) > 0);
    const looks = await overlay.evaluate(() => {
      const canvas = document.getElementById("frame");
      const data = canvas.getContext("2d").getImageData(0, 0, 160, 43).data;
      const alphas = new Set();
      for (let i = 3; i < data.length; i += 4) alphas.add(data[i]);
      return { background: getComputedStyle(document.body).backgroundColor,
               buttons: getComputedStyle(document.getElementById("buttons")).display,
               alphas: [...alphas].sort() };
    });
    check(looks.background === "rgba(0, 0, 0, 0)" && looks.buttons === "none" &&
          looks.alphas.join() === "0,255", `?theme=transparent suits an overlay (${JSON.stringify(looks)})`);
    await overlay.close();

    appletProcess.kill("SIGTERM");
    const ended = await page.waitForFunction(() => document.body.dataset.state === "ended", null, { timeout: 5000 })
      .then(() => true, () => false);
    const notice = await page.textContent("#status");
    check(ended && notice.includes("beendet"), `the page notices the applet ending ("${notice}")`);

    await start(applet, ["--lcd", "none", "--web", String(port)], (line) => line === `Web view: ${url}`);
    const back = await page.waitForFunction(() => document.body.dataset.state === "live", null, { timeout: 10000 })
      .then(() => true, () => false);
    check(back, "the page reconnects by itself when the applet runs again");

    await sessionChecks(browser);
  } finally {
    await browser.close();
  }
}

try {
  await main();
} catch (error) {
  check(false, String(error?.stack ?? error));
} finally {
  for (const child of children) child.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? "all passed" : `${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
