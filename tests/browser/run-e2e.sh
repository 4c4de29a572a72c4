#!/usr/bin/env bash
# The browser end-to-end tests, as CTest runs them: the npm packages (from
# the npm registry, never a browser download: the tests drive
# /usr/bin/chromium), then the headless suite, then the headed one under
# Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$here"
# Each suite is bounded as a whole too, should a browser stop answering.
timeout --kill-after=10 240 node --test --test-reporter=tap e2e.test.mjs
timeout --kill-after=10 240 xvfb-run -a -s "-screen 0 1440x1000x24 -dpi 96" \
  node --test --test-reporter=tap headed.test.mjs
