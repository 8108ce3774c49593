#!/usr/bin/env bash
# Installs the test's one npm package (playwright-core, which drives the system's Chromium and
# downloads no browser), then runs the browser test in namespaces of its own.
# Usage: tests/web/browser/run.sh APPLET FAKE_CLIENT EXPECTED_ART OUTPUT_DIR SESSION_FEEDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -f "$here/node_modules/.package-lock.json" || "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]]; then
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
mkdir -p "$4"
exec "$here/../../support/isolated.sh" node "$here/web_view_test.mjs" "$@"
