#!/usr/bin/env bash
# The desktop app at rest beside a bare WebKitGTK window showing a static page (bench/idle-cpu/), side by side under
# Xvfb with openbox and a session bus, both painting in software: CPU time per minute of each (the program and every process below it, so the
# web view's own processes count) on every screen a student rests on: the welcome screen, the dashboard and the lock
# screen, each shown and hidden in the tray. Both are sampled over the same intervals, so load on the machine
# weighs on both alike. The goal: the app at most 1.5 times the bare view's figure, or under 1 s per minute.
# A third window, a bare view of a page with nothing but a ring and a time that change once a second, shows what the
# lock screen's countdown costs the web view itself.
# A test build is needed (the page driver reaches the screens), with the backend stand-in on the port its front end
# names; the service runs standalone, started here, so its CPU is not counted as the app's.
#
#   bash bench/idle-cpu.sh [build folder, default build/debug] [samples per screen, default 5] [seconds, default 12]
# It runs itself under dbus-run-session and xvfb-run. Screenshots of each screen go to <build>/screenshots/idle-cpu.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
samples=${2:-5}
seconds=${3:-12}
if [ -z "${VANTORO_BENCH_INSIDE:-}" ]; then
  export VANTORO_BENCH_INSIDE=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 3000x1000x24" bash "$0" "$build" "$samples" "$seconds"
fi

settings="$build/frontend/desktop-e2e/settings.json"
page_tool="$build/src/testing/vantoro-page"
for needed in "$settings" "$page_tool" "$build/src/desktop/shell/vantoro.exe"; do
  [ -e "$needed" ] || { echo "$needed is missing: a test build (debug preset) is needed" >&2; exit 1; }
done
standin_dir=src/testing/backend-standin
[ -d "$standin_dir/node_modules/ws" ] || (cd "$standin_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

root=$(mktemp -d)
shots="$build/screenshots/idle-cpu"
mkdir -p "$shots"
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${service:-}" ] && kill "$service" 2>/dev/null; wait; rm -rf "$root"' EXIT
export VANTORO_SYSTEM_ROOT=$root XDG_RUNTIME_DIR=$root/run
export XDG_DATA_HOME=$root/xdg/data XDG_CONFIG_HOME=$root/xdg/config XDG_CACHE_HOME=$root/xdg/cache
export VANTORO_TEST_DRIVER=$root/run/driver.sock
unset APPDATA LOCALAPPDATA
mkdir -m 0700 "$root/run"
mkdir -p "$root/eventlog/System" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
app_dir="$root/C/Program Files/Vantoro"
install -D -m 0755 "$build/src/platform/sc.exe" "$root/C/Windows/System32/sc.exe"
install -D -m 0755 "$build/src/service/vantoro-service.exe" "$app_dir/vantoro-service.exe"
install -D -m 0755 "$build/src/bridge/vantoro-bridge.exe" "$app_dir/vantoro-bridge.exe"
install -D -m 0755 "$build/src/desktop/shell/vantoro.exe" "$app_dir/vantoro.exe"
cc -O2 -o "$root/bare-web-view" bench/idle-cpu/bare-web-view.c $(pkg-config --cflags --libs webkit2gtk-4.1)
cp bench/idle-cpu/static-page.html bench/idle-cpu/countdown-page.html "$root/"

# The backend stand-in where the test build's front end looks for it, with one student to sign in.
read -r backend_url backend_key < <(node -e '
  const { settings } = JSON.parse(require("fs").readFileSync(process.argv[1]));
  process.stdout.write(`${settings.VITE_BACKEND_URL} ${settings.VITE_BACKEND_PUBLISHABLE_KEY}\n`);
' "$settings")
port=$(node -e 'console.log(new URL(process.argv[1]).port)' "$backend_url")
coproc STANDIN { exec node "$standin_dir/main.mjs" --port "$port" --publishable-key "$backend_key"; }
read -r -t 30 ready <&"${STANDIN[0]}" || { echo "the backend stand-in did not start on port $port" >&2; exit 1; }
control_url=$(node -e 'console.log(JSON.parse(process.argv[1]).controlUrl)' "$ready")
student=$(node --input-type=module -e '
  const { Control } = await import(process.argv[1]);
  const { students } = await new Control(process.argv[2]).seed({
    students: [{ key: "lena", email: "lena.meier@schule.example.ch", first_name: "Lena", last_name: "Meier" }],
    // Her one profile blocks only a listed program: in allow-list mode the enforcer would minimise the bare
    // window while the lock screen is measured.
    profiles: [{ user_id: "lena", name: "Spiele gesperrt", app_mode: "blocklist", app_exceptions: ["game.exe"],
                 web_mode: "blocklist", web_blocked: ["games.example.com"], app_source: "student_desktop" }],
  });
  console.log(JSON.stringify({ id: students[0].id, session: students[0].session }));
' "$PWD/$standin_dir/client.mjs" "$control_url")
session_key="sb-$(node -e 'console.log(new URL(process.argv[1]).hostname.split(".")[0])' "$backend_url")-auth-token"

# What this script starts must not hold the stand-in's input open: it ends when this script ends.
standin_in=${STANDIN[1]} standin_out=${STANDIN[0]}
# The analytics and crash-report hosts answer, as a release's do: a host that refuses has the page retry its sends.
read -r analytics_url crash_dsn < <(node -e '
  const { settings } = JSON.parse(require("fs").readFileSync(process.argv[1]));
  process.stdout.write(`${settings.VITE_ANALYTICS_HOST || "-"} ${settings.VITE_CRASH_DSN || "-"}\n`);
' "$settings")
node -e '
  const http = require("http");
  for (const address of process.argv.slice(1)) {
    if (address === "-") continue;
    const { hostname, port } = new URL(address);
    http.createServer((request, response) => {
      request.resume();
      request.on("end", () => {
        response.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*",
                                  "access-control-allow-headers": "*" });
        response.end("{}");
      });
    }).listen(Number(port), hostname);
  }
' "$analytics_url" "$crash_dsn" {standin_in}>&- {standin_out}<&- &
export VANTORO_TEST_SETTINGS="{\"backend_url\":\"$backend_url\",\"backend_key\":\"$backend_key\"}"
openbox >/dev/null 2>&1 &
"$app_dir/vantoro-service.exe" --standalone >/dev/null 2>&1 {standin_in}>&- {standin_out}<&- &
service=$!
until [ -S "$root/pipe/vantoro_ipc" ]; do sleep 0.05; done

"$root/bare-web-view" "file://$root/static-page.html" >/dev/null 2>&1 {standin_in}>&- {standin_out}<&- &
bare=$!
"$root/bare-web-view" "file://$root/countdown-page.html" "Bare countdown" >/dev/null 2>&1 {standin_in}>&- {standin_out}<&- &
countdown=$!
"$app_dir/vantoro.exe" >"$root/app.out" 2>&1 {standin_in}>&- {standin_out}<&- &
app=$!

page() { "$page_tool" "$VANTORO_TEST_DRIVER" "$1" 2>/dev/null || true; }
# Waits until the page script CHECK answers true.
await_page() {
  local tries=0
  until [ "$(page "return Boolean($1)")" = '{"ok":true}' ]; do
    tries=$((tries + 1))
    if [ $tries -gt 1200 ]; then echo "timed out waiting for: $1" >&2; exit 1; fi
    sleep 0.1
  done
}
has_text() { echo "[...document.querySelectorAll('button, h1, h2, nav, main')].some(e => e.innerText.includes('$1'))"; }
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }

await_page "location.origin === 'vantoro-app://app' && document.readyState === 'complete'"
until [ -n "$(window_of '^Vantoro$')" ] && [ -n "$(window_of '^Bare web view$')" ] &&
  [ -n "$(window_of '^Bare countdown$')" ]; do sleep 0.1; done
xdotool windowmove "$(window_of '^Vantoro$')" 0 0
xdotool windowmove "$(window_of '^Bare web view$')" 1000 0
xdotool windowmove "$(window_of '^Bare countdown$')" 2000 0

# CPU time, in clock ticks, of PID and every process below it.
tree_ticks() {
  local pids=("$1") i=0 total=0
  while [ $i -lt ${#pids[@]} ]; do
    for child in $(pgrep -P "${pids[$i]}"); do pids+=("$child"); done
    i=$((i + 1))
  done
  for pid in "${pids[@]}"; do
    # Fields 14 and 15 (user and system time), counted after the command name, which may hold blanks.
    total=$((total + $(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | awk '{print $12 + $13}' || echo 0)))
  done
  echo $total
}
# The same of PID alone: vantoro.exe without its web view's processes.
own_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
hz=$(getconf CLK_TCK)
per_minute() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.2f", t / hz * 60 / s}'; }
stats() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f %.2f %.2f\n", m, v[1], v[NR]}'; }

rows=()
measure() {
  local name=$1 settle=${2:-5} app_samples=() bare_samples=() own_samples=() countdown_samples=()
  sleep "$settle" # what the screen started settles first
  for _ in $(seq 1 "$samples"); do
    local a0 b0 o0 c0
    a0=$(tree_ticks "$app") b0=$(tree_ticks "$bare") o0=$(own_ticks "$app") c0=$(tree_ticks "$countdown")
    sleep "$seconds"
    app_samples+=("$(per_minute $(($(tree_ticks "$app") - a0)))")
    own_samples+=("$(per_minute $(($(own_ticks "$app") - o0)))")
    bare_samples+=("$(per_minute $(($(tree_ticks "$bare") - b0)))")
    countdown_samples+=("$(per_minute $(($(tree_ticks "$countdown") - c0)))")
  done
  read -r am alo ahi < <(stats "${app_samples[@]}")
  read -r bm blo bhi < <(stats "${bare_samples[@]}")
  read -r om _ _ < <(stats "${own_samples[@]}")
  read -r cm clo chi < <(stats "${countdown_samples[@]}")
  local goal verdict
  goal=$(awk -v b="$bm" 'BEGIN {g = 1.5 * b; printf "%.2f", (g > 1 ? g : 1)}')
  verdict=$(awk -v a="$am" -v g="$goal" 'BEGIN {print (a <= g ? "met" : "MISSED")}')
  rows+=("$(printf '%-24s %6s (%5s-%5s) %6s   %6s (%5s-%5s)   %6s  %-6s   %6s (%5s-%5s)' "$name" "$am" "$alo" "$ahi" \
    "$om" "$bm" "$blo" "$bhi" "$goal" "$verdict" "$cm" "$clo" "$chi")")
  echo "${rows[-1]}"
}
hide() {
  # The window manager's close, as the title bar's button: the app hides the window in the tray.
  wmctrl -F -c Vantoro
  until [ -z "$(window_of '^Vantoro$')" ]; do sleep 0.1; done
  local tries=0
  until [ "$(page "return document.visibilityState === 'hidden'")" = '{"ok":true}' ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ]; then echo "note: the hidden window's page does not say it is hidden"; break; fi
    sleep 0.1
  done
}
# A second start hands over to the running app, which shows its window, as the tray's "Öffnen" does.
show() {
  "$app_dir/vantoro.exe" >/dev/null 2>&1 {standin_in}>&- {standin_out}<&-
  until [ -n "$(window_of '^Vantoro$')" ]; do sleep 0.1; done
  xdotool windowmove "$(window_of '^Vantoro$')" 0 0
  await_page "document.visibilityState === 'visible'"
}
shot() {
  page "for (let i = 0; i < 10; ++i) await new Promise(r => requestAnimationFrame(r)); return 1" >/dev/null
  import -window "$(window_of '^Vantoro$')" "$shots/$1.png"
}

echo "CPU seconds per minute, median (range) of $samples samples of $seconds s; \"exe\": vantoro.exe alone (median);"
echo "the goal is 1.5 x the bare view, at least 1 s"
echo "load average before:$(uptime | sed 's/.*load average//')"
printf '%-24s %-20s %-8s %-24s %-14s %s\n' screen "app" "exe" "bare web view" goal "bare countdown"
await_page "$(has_text Loslegen)"
shot welcome
measure "welcome"
hide
measure "welcome, in the tray"
show

page "localStorage.setItem('$session_key', JSON.stringify($(node -e 'console.log(JSON.stringify(JSON.parse(process.argv[1]).session))' "$student")));
      localStorage.setItem('vantoro-windows-onboarding-done:$(node -e 'console.log(JSON.parse(process.argv[1]).id)' "$student")', '1');
      setTimeout(() => location.reload(), 0); return 1" >/dev/null
await_page "document.querySelector('nav[aria-label=\"Hauptnavigation\"]')"
await_page "$(has_text 'Session Starten')"
shot dashboard
# Signing in starts work that runs on for a while (the plan, the profiles, the installed apps): let it end.
measure "dashboard" 30
hide
measure "dashboard, in the tray"
show

click() { page "const b = [...document.querySelectorAll('button')].find(e => e.innerText.trim().startsWith('$1')); if (!b) return false; b.click(); return true" >/dev/null; }
click 'Session Starten'
await_page "$(has_text 'Standard Timer')"
click 'Standard Timer'
await_page "document.querySelector('[data-testid=\"lock-screen\"]')"
shot lock-screen
measure "lock screen"
hide
measure "lock screen, in the tray"
echo "load average after:$(uptime | sed 's/.*load average//')"
echo "screenshots: $shots"
