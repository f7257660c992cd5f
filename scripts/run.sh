#!/usr/bin/env bash
# Installs what is missing, builds the programs, lays them out in the installation folder on a system root under
# the checkout (./run-root unless VANTORO_SYSTEM_ROOT says otherwise) and starts the desktop app, whose launcher
# starts the service standalone. Needs a display (DISPLAY) and a session bus; ends with the tray's "Beenden" or
# Ctrl+C.
#
#   bash scripts/run.sh [release|debug]
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-release}
case "$preset" in
  release | debug) ;;
  *) echo "usage: bash scripts/run.sh [release|debug]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target vantoro vantoro-service vantoro-bridge vantoro-send sc

export VANTORO_SYSTEM_ROOT=${VANTORO_SYSTEM_ROOT:-$PWD/run-root}
mkdir -p "$VANTORO_SYSTEM_ROOT"
# The System event log's stand-in: empty, but there, so that every start does not wait for a missing log.
mkdir -p "$VANTORO_SYSTEM_ROOT/eventlog/System"
# The service manager's tool, where the programs look for it (C:\Windows\System32\sc.exe).
install -D -m 0755 "build/$preset/src/platform/sc.exe" "$VANTORO_SYSTEM_ROOT/C/Windows/System32/sc.exe"
# One installation folder, as the installer lays it out: the service registers the bridge beside it,
# and only vantoro.exe from this folder counts as the desktop app.
app_dir="$VANTORO_SYSTEM_ROOT/C/Program Files/Vantoro"
install -D -m 0755 "build/$preset/src/service/vantoro-service.exe" "$app_dir/vantoro-service.exe"
install -D -m 0755 "build/$preset/src/bridge/vantoro-bridge.exe" "$app_dir/vantoro-bridge.exe"
install -D -m 0755 "build/$preset/src/desktop/shell/vantoro.exe" "$app_dir/vantoro.exe"

echo "System root: $VANTORO_SYSTEM_ROOT (log: $VANTORO_SYSTEM_ROOT/C/ProgramData/Vantoro/service.log)"
echo "Send a request to the service from another terminal:"
echo "  VANTORO_SYSTEM_ROOT=$VANTORO_SYSTEM_ROOT build/$preset/src/testing/vantoro-send '\"Ping\"'"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: run it inside a desktop session, or under: dbus-run-session -- xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec "$app_dir/vantoro.exe"
