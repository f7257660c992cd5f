#!/usr/bin/env bash
# Installs the front end's packages from its lock file, unless node_modules already holds exactly what that lock
# file installs. Used by scripts/test-frontend.sh and by the native build, which embeds the front end.
set -euo pipefail
cd "$(dirname "$0")/../frontend"

export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false

# Two builds of one work tree (say the debug and asan presets) may get here at once: one installs, the other waits.
exec 9<package-lock.json
flock 9

stamp=node_modules/.installed-package-lock.json
if ! cmp -s package-lock.json "$stamp" 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
