#include "web/view_page.hpp"

namespace qvo {

// The page reads its theme and token from its own address and sends nothing of them back
// into the markup, so no request text ever reaches the document.
std::string_view ViewPageHtml() {
  static constexpr std::string_view kPage = R"html(<!doctype html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>qvo-lcd</title>
<style>
html, body { margin: 0; height: 100%; }
body { display: flex; flex-direction: column; align-items: center; justify-content: center;
       font: 15px system-ui, sans-serif; overflow: hidden; }
body.lcd { background: #202124; color: #e8eaed; }
body.transparent { background: transparent; }
#frame { display: block; image-rendering: pixelated; image-rendering: crisp-edges; }
body.lcd #frame { border: 8px solid #3c4043; border-radius: 6px; }
#buttons { display: flex; gap: 12px; margin-top: 14px; }
#buttons button { min-width: 56px; padding: 8px 0; font: inherit; border-radius: 6px;
                  border: 1px solid #5f6368; background: #303134; color: inherit; cursor: pointer; }
#buttons button:active { background: #4a4d51; }
#status { margin-top: 10px; min-height: 1.3em; }
body.transparent #buttons, body.transparent #status { display: none; }
body[data-state="ended"] #frame, body[data-state="lost"] #frame { opacity: 0.35; }
</style>
</head>
<body class="lcd">
<canvas id="frame" width="160" height="43"></canvas>
<div id="buttons">
<button type="button" data-button="1" title="Taste 1">1</button>
<button type="button" data-button="2" title="Taste 2">2</button>
<button type="button" data-button="3" title="Taste 3">3</button>
<button type="button" data-button="4" title="Taste 4">4</button>
</div>
<div id="status" role="status">Verbinde &hellip;</div>
<script>
"use strict";
const themes = {
  lcd: { lit: [26, 36, 12, 255], unlit: [152, 176, 84, 255], border: 8, below: 110 },
  transparent: { lit: [255, 255, 255, 255], unlit: [0, 0, 0, 0], border: 0, below: 0 },
};
const params = new URLSearchParams(location.search);
const themeName = Object.hasOwn(themes, params.get("theme")) ? params.get("theme") : "lcd";
const theme = themes[themeName];
const token = params.get("token");
const query = token ? "?token=" + encodeURIComponent(token) : "";
const canvas = document.getElementById("frame");
const context = canvas.getContext("2d");
const image = context.createImageData(160, 43);
const statusLine = document.getElementById("status");
document.body.className = themeName;
canvas.dataset.frames = "0";

function fitToWindow() {
  const room = Math.min((innerWidth - 2 * theme.border) / 160,
                        (innerHeight - 2 * theme.border - theme.below) / 43);
  const scale = Math.max(1, Math.floor(room));
  canvas.style.width = 160 * scale + "px";
  canvas.style.height = 43 * scale + "px";
  canvas.dataset.scale = String(scale);
}

function drawFrame(base64) {
  const packed = atob(base64);
  if (packed.length !== 860) return;
  for (let i = 0; i < 6880; i++) {
    const lit = (packed.charCodeAt(i >> 3) >> (7 - (i & 7))) & 1;
    image.data.set(lit ? theme.lit : theme.unlit, i * 4);
  }
  context.putImageData(image, 0, 0);
  canvas.dataset.frames = String(Number(canvas.dataset.frames) + 1);
}

function showState(state, text) {
  document.body.dataset.state = state;
  statusLine.textContent = text;
}

function connect() {
  const events = new EventSource("/events" + query);
  events.onmessage = (event) => { drawFrame(event.data); showState("live", ""); };
  events.addEventListener("end", () => {
    showState("ended", "Das Applet wurde beendet.");
    events.close();
    setTimeout(connect, 2000);
  });
  events.onerror = () => {
    if (document.body.dataset.state !== "ended") {
      showState("lost", "Keine Verbindung zum Applet \u2013 neuer Versuch \u2026");
    }
    if (events.readyState === EventSource.CLOSED) setTimeout(connect, 2000);
  };
}

function press(button) {
  fetch("/button/" + button + query, { method: "POST", headers: { "X-Qvo-Press": "1" } })
    .catch(() => {});
}

for (const button of document.querySelectorAll("#buttons button")) {
  button.addEventListener("click", () => press(button.dataset.button));
}
addEventListener("keydown", (event) => {
  if (!event.repeat && event.key >= "1" && event.key <= "4") press(event.key);
});
addEventListener("resize", fitToWindow);
fitToWindow();
connect();
</script>
</body>
</html>
)html";
  return kPage;
}

}  // namespace qvo
