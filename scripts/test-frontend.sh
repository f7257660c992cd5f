#!/usr/bin/env bash
# Front-end tests: install from the lock file, formatting, type check, unit tests, a production build (which must not
# contain the test binding), and the end-to-end tests in Debian's Chromium.
set -euo pipefail
cd "$(dirname "$0")/../frontend"

export TZ=Europe/Zurich
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false

bash ../scripts/install-frontend-packages.sh
npx prettier --check --log-level warn .
npx tsc --noEmit -p tsconfig.json
npx vitest run --reporter=dot
npx vite build --logLevel warn
if grep -q "__vantoroFake" dist/assets/*.js; then
  echo "The production bundle contains the fake native binding." >&2
  exit 1
fi
# The end-to-end tests start the backend stand-in (scripts/test.sh installs it from its lock file).
if [ ! -d ../src/testing/backend-standin/node_modules/ws ]; then
  (cd ../src/testing/backend-standin && npm ci --no-audit --no-fund --loglevel=error)
fi
node e2e/run.mjs --test-reporter=dot
