#!/usr/bin/env bash
# Start-up of the desktop app with the service already running, under Xvfb with openbox and a session bus:
# process start to window "main" mapped, and to the front end's "[App:mount]" line (by its own time stamp), over
# 10 starts (median and worst); then the memory of vantoro.exe and its WebKit processes 30 s after mount.
# The service runs either installed and started through the service manager, as on a student's computer
# (sc query says RUNNING, so the launcher only probes the pipe), or standalone, as scripts/run.sh starts it
# (sc knows no service, so the launcher's fallback starts another standalone copy, which finds the pipe taken
# and ends).
#
#   bash bench/desktop-start.sh [build folder, default build/release] [installed|standalone, default installed]
# It runs itself under dbus-run-session and xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
service_kind=${2:-installed}
case "$service_kind" in
  installed | standalone) ;;
  *) echo "usage: bash bench/desktop-start.sh [build folder] [installed|standalone]" >&2; exit 2 ;;
esac
if [ -z "${VANTORO_BENCH_INSIDE:-}" ]; then
  export VANTORO_BENCH_INSIDE=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$service_kind"
fi

root=$(mktemp -d)
sc="$root/C/Windows/System32/sc.exe"
end_service() {
  if [ -n "${service:-}" ]; then kill "$service" 2>/dev/null; fi
  if [ "$service_kind" = installed ]; then "$sc" stop VantoroService >/dev/null 2>&1 || true; fi
}
trap 'kill $(jobs -p) 2>/dev/null; end_service; rm -rf "$root"' EXIT
export VANTORO_SYSTEM_ROOT=$root XDG_RUNTIME_DIR=$root/run
mkdir -m 0700 "$root/run"
mkdir -p "$root/eventlog/System"
app_dir="$root/C/Program Files/Vantoro"
install -D -m 0755 "$build/src/platform/sc.exe" "$sc"
install -D -m 0755 "$build/src/service/vantoro-service.exe" "$app_dir/vantoro-service.exe"
install -D -m 0755 "$build/src/bridge/vantoro-bridge.exe" "$app_dir/vantoro-bridge.exe"
install -D -m 0755 "$build/src/desktop/shell/vantoro.exe" "$app_dir/vantoro.exe"
openbox >/dev/null 2>&1 &
sleep 1
if [ "$service_kind" = installed ]; then
  "$app_dir/vantoro-service.exe" --install >/dev/null
  "$sc" start VantoroService >/dev/null
else
  "$app_dir/vantoro-service.exe" --standalone >/dev/null 2>&1 &
  service=$!
fi
until [ -S "$root/pipe/vantoro_ipc" ]; do sleep 0.05; done
ui_log="$root/C/ProgramData/Vantoro/ui.log"

now() { date +%s.%N; }
maps=() mounts=()
for run in $(seq 1 10); do
  rm -f "$ui_log"
  start=$(now)
  "$app_dir/vantoro.exe" >/dev/null 2>&1 &
  app=$!
  until xdotool search --onlyvisible --name '^Vantoro$' >/dev/null 2>&1; do sleep 0.01; done
  mapped=$(now)
  until grep -q '\[App:mount\]' "$ui_log" 2>/dev/null; do sleep 0.01; done
  mounted=$(grep -m1 '\[App:mount\]' "$ui_log" | sed 's/^\[\([0-9.]*\)\].*/\1/')
  maps+=("$(awk -v a="$start" -v b="$mapped" 'BEGIN {print (b - a) * 1000}')")
  mounts+=("$(awk -v a="$start" -v b="$mounted" 'BEGIN {print (b - a) * 1000}')")
  echo "start $run: window ${maps[-1]} ms, mount ${mounts[-1]} ms"
  if [ "$run" -lt 10 ]; then kill "$app"; wait "$app" 2>/dev/null || true; fi
done
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {printf "median %.0f ms, worst %.0f ms", (v[5]+v[6])/2, v[NR]}'; }
echo "service $service_kind, load average$(uptime | sed 's/.*load average//')"
echo "window mapped:   $(stats "${maps[@]}")"
echo "[App:mount]:     $(stats "${mounts[@]}")"

sleep 30
# The web view's processes may sit below a sandbox helper: every descendant counts.
descendants() { for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done; }
pids="$app $(descendants "$app" | tr '\n' ' ')"
rss=0
for pid in $pids; do rss=$((rss + $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0))); done
echo "RSS 30 s after mount (vantoro.exe and its WebKit processes): $((rss / 1024)) MiB"
for pid in $pids; do echo "  $(cat /proc/$pid/comm): $(awk '/^VmRSS/ {print $2}' /proc/$pid/status) KiB"; done
kill "$app"
