#!/usr/bin/env bash
# Installs what is missing, builds the programs, lays them out in the installation folder on a system root under
# the checkout and starts the desktop app, whose launcher starts the service standalone. Needs a display (DISPLAY)
# and a session bus; ends with the tray's "Beenden" or Ctrl+C.
#
#   bash scripts/run.sh --local                  the whole system on this machine: the test build (debug preset),
#                                                whose front end talks to the backend stand-in on 127.0.0.1, with
#                                                a demo school; a fresh root ./run-local every time
#   bash scripts/run.sh --local start-session    the demo teacher starts a class session (from a second terminal)
#   bash scripts/run.sh --local end-session      the demo teacher ends it
#   bash scripts/run.sh [release|debug]          the build for the hosted backend, on the root ./run-root
# VANTORO_SYSTEM_ROOT names another root.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bash scripts/run.sh --local [start-session|end-session] | bash scripts/run.sh [release|debug]" >&2
  exit 2
}

standin_dir=src/testing/backend-standin
local_mode=false
teacher_action=""
if [ "${1:-}" = --local ]; then
  local_mode=true
  preset=debug
  teacher_action=${2:-}
  case "$teacher_action" in
    "" | start-session | end-session) ;;
    *) usage ;;
  esac
  [ $# -le 2 ] || usage
  export VANTORO_SYSTEM_ROOT=${VANTORO_SYSTEM_ROOT:-$PWD/run-local}
  standin_file="$VANTORO_SYSTEM_ROOT/backend-standin.json"
else
  preset=${1:-release}
  case "$preset" in
    release | debug) ;;
    *) usage ;;
  esac
  [ $# -le 1 ] || usage
  export VANTORO_SYSTEM_ROOT=${VANTORO_SYSTEM_ROOT:-$PWD/run-root}
fi

# A local run holds the lock on its root's marker file from start to end: a second run on the same root leaves it
# alone, and the teacher's commands know whether one is live.
marker="$VANTORO_SYSTEM_ROOT/.vantoro-local-run"
local_run_is_live() {
  [ -f "$marker" ] && ! flock -n "$marker" true
}

# The teacher's commands speak to the stand-in that a running local mode started on this root.
if [ -n "$teacher_action" ]; then
  if ! local_run_is_live || [ ! -f "$standin_file" ]; then
    echo "No local run on $VANTORO_SYSTEM_ROOT: start one with bash scripts/run.sh --local" >&2
    exit 1
  fi
  control_url=$(node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(process.argv[1])).controlUrl)' \
    "$standin_file")
  exec node "$standin_dir/demo.mjs" "$teacher_action" "$control_url"
fi

if $local_mode; then
  if [ -e "$VANTORO_SYSTEM_ROOT" ] && [ ! -e "$marker" ] && [ -n "$(ls -A "$VANTORO_SYSTEM_ROOT")" ]; then
    echo "$VANTORO_SYSTEM_ROOT holds files of another kind of run; name an empty folder in VANTORO_SYSTEM_ROOT" >&2
    exit 1
  fi
  mkdir -p "$VANTORO_SYSTEM_ROOT"
  exec {lock_fd}>>"$marker"
  # A second local run cannot go beside it on another root either: its stand-in holds the port that the test
  # build's front end names.
  if ! flock -n "$lock_fd"; then
    echo "A local run is live on $VANTORO_SYSTEM_ROOT: this one changes nothing. Use that one (its window, and from" \
      "here the teacher's bash scripts/run.sh --local start-session and end-session), or end it with Ctrl+C in its" \
      "terminal and start again." >&2
    exit 1
  fi
fi

# What can fail at once is checked before the build, which takes long the first time.
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: run it inside a desktop session, or under: dbus-run-session -- xvfb-run -a bash scripts/run.sh $*" >&2
  exit 1
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus" ]; then
  echo "No session bus: run it inside a desktop session, or under: dbus-run-session -- xvfb-run -a bash scripts/run.sh $*" >&2
  exit 1
fi
# The stand-in's port: the one an earlier build embedded, else the one Vite will read for the test build
# (frontend/.env.desktop-e2e unless overridden); the build's settings.json is read again below.
backend_port() {
  local url=${VITE_BACKEND_URL:-} file settings="build/$preset/frontend/desktop-e2e/settings.json"
  [ -z "$url" ] && [ -f "$settings" ] && url=$(sed -n 's/.*"VITE_BACKEND_URL": *"\([^"]*\)".*/\1/p' "$settings")
  for file in frontend/.env.desktop-e2e.local frontend/.env.desktop-e2e frontend/.env.local frontend/.env; do
    [ -z "$url" ] && [ -f "$file" ] && url=$(sed -n 's/^VITE_BACKEND_URL=//p' "$file" | tail -n 1)
  done
  url=${url%/}
  printf '%s' "${url##*:}"
}
port_is_taken() {
  (: <>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
if $local_mode; then
  port=$(backend_port)
  if [ -n "$port" ] && port_is_taken "$port"; then
    echo "Port $port on 127.0.0.1 is taken: the backend stand-in needs it (ss -ltnp 'sport = :$port' names the" \
      "program)." >&2
    exit 1
  fi
fi

bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target vantoro vantoro-service vantoro-bridge vantoro-send sc

if $local_mode; then
  # Every local run starts from a fresh root: the stand-in's school lives in its memory, so sign-ins and device
  # enrolments kept from an earlier run would name accounts it no longer knows. The marker holds the lock.
  find "$VANTORO_SYSTEM_ROOT" -mindepth 1 -maxdepth 1 ! -name .vantoro-local-run -exec rm -rf {} +
fi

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

if ! $local_mode; then
  exec "$app_dir/vantoro.exe"
fi

(cd "$standin_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
# The backend address and key the embedded front end was built with (frontend/.env.desktop-e2e): the page can
# reach no other, so the stand-in takes that port.
read -r backend_url backend_key < <(node -e '
  const { settings } = JSON.parse(require("fs").readFileSync(process.argv[1]));
  process.stdout.write(`${settings.VITE_BACKEND_URL} ${settings.VITE_BACKEND_PUBLISHABLE_KEY}\n`);
' "build/$preset/frontend/desktop-e2e/settings.json")
port=$(node -e 'const u = new URL(process.argv[1]); if (u.hostname !== "127.0.0.1") process.exit(1); console.log(u.port)' \
  "$backend_url") || {
  echo "The test build's front end names the backend $backend_url, not one on 127.0.0.1" >&2
  exit 1
}

scenario="$VANTORO_SYSTEM_ROOT/demo-school.json"
read -r email code < <(node "$standin_dir/demo.mjs" scenario "$scenario")
# Every program of this run carries this mark in its environment, the service that the app's launcher starts in a
# session of its own included: the exit trap ends exactly those, by their process ids.
export VANTORO_LOCAL_RUN="$$.$(date +%s%N)"
# The stand-in reads its standard input from this script: it ends when the script ends, however it ends.
coproc STANDIN {
  exec node "$standin_dir/main.mjs" --port "$port" --publishable-key "$backend_key" --scenario "$scenario" {lock_fd}>&-
}
standin_pid=$STANDIN_PID

end_local_run() {
  local pid pids=()
  for pid in $(grep -lzx "VANTORO_LOCAL_RUN=$VANTORO_LOCAL_RUN" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
    [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] || pids+=("$pid")
  done
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  kill "$standin_pid" 2>/dev/null || true
  rm -f "$standin_file"
}
trap end_local_run EXIT

if ! read -r -t 30 ready <&"${STANDIN[0]}"; then
  echo "The backend stand-in did not start on 127.0.0.1:$port (is the port taken? ss -ltnp 'sport = :$port')" >&2
  exit 1
fi
printf '%s\n' "$ready" >"$standin_file"

# The service is a test build too: its backend comes from the test settings.
export VANTORO_TEST_SETTINGS="{\"backend_url\":\"$backend_url\",\"backend_key\":\"$backend_key\"}"

cat <<EOF

Local run: backend stand-in at $backend_url with the demo school "3b Mathematik" (Frau Keller).
Sign in as the demo student in the window:
  1. "Loslegen", then under "Anmelden oder registrieren" the address $email and "Weiter"
  2. "Code eingeben": $code
  3. Set-up: "Einrichten", "Weiter", "Los geht's"
  4. "Zeitplan" shows the class's week; "Schulportal" the class.
Let the teacher start a class session (from a second terminal):
  bash scripts/run.sh --local start-session
  The app shows "Frau Keller lädt dich ein" with "Fokus starten" and "Nicht beitreten".
  The teacher ends it with: bash scripts/run.sh --local end-session
The window's close button hides it in the tray; Ctrl+C here ends the app, the service and the stand-in.

EOF
# The app and the service it starts must not hold the stand-in's input open.
standin_in=${STANDIN[1]} standin_out=${STANDIN[0]}
"$app_dir/vantoro.exe" {standin_in}>&- {standin_out}<&- {lock_fd}>&-
