#!/usr/bin/env bash
# What one write_ui_log costs the student when someone else has made ui.log large or holds its lock: peak memory
# and seconds of vantoro-invoke write_ui_log (under /usr/bin/time -v) on a fresh root whose ui.log is
#   grown   300 MB of log lines appended by someone else,
#   sparse  2 GiB and 1 TiB without content (truncate -s), as any user who may write the file can make it,
# and how long the call waits while another process holds an exclusive flock on ui.log (the turn), and while it
# holds the cut lock as well (an open-file-description lock on the byte 0x7FFFFFFF'FFFFFFFD), killed after 30 s.
# Each line gives the seconds, the peak resident memory and what ui.log.1 holds afterwards (bytes and disk use).
# Before each call an empty ui.log.1 is made, as the service makes it: the student's call makes no file.
#
#   bash bench/ui-log.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
invoke="$build/src/desktop/vantoro-invoke"
[ -x "$invoke" ] || { echo "$invoke is missing: build the target vantoro-invoke first" >&2; exit 1; }

root=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$root"' EXIT
export VANTORO_SYSTEM_ROOT=$root
folder="$root/C/ProgramData/Vantoro"
log="$folder/ui.log"

# One call on the current ui.log, after which both files are removed again.
measure() {
  local name=$1 timing errors output status
  timing=$(mktemp)
  errors=$(mktemp)
  : >"$log.1"
  set +e
  output=$(/usr/bin/time -v -o "$timing" timeout 30 "$invoke" write_ui_log '{"message":"neu"}' 2>"$errors")
  status=$?
  set -e
  local seconds peak_kb older_bytes=- older_disk=-
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$timing")
  peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$timing")
  if [ -e "$log.1" ]; then
    older_bytes=$(stat -c %s "$log.1")
    older_disk=$(du -k "$log.1" | cut -f1)K
  fi
  [ -n "$output" ] || output="none; $(grep -m1 -E 'ERROR|what\(\)|terminate' "$errors" || true)"
  printf '%-20s exit %-3s %6.2f s  peak %8d KiB  ui.log.1 %s bytes (disk %s)  answer %s\n' \
    "$name" "$status" "$seconds" "$peak_kb" "$older_bytes" "$older_disk" "$output"
  rm -f "$timing" "$errors" "$log" "$log.1"
}

mkdir -p "$folder"

(set +o pipefail; yes '[1788220800.123] [App] eine Zeile, die jemand anders angehaengt hat' | head -c 300000000 >"$log")
measure "grown 300 MB"

truncate -s 2G "$log"
measure "sparse 2 GiB"

truncate -s 1T "$log"
measure "sparse 1 TiB"

: >"$log"
# The holder is the sleep itself, so that ending it lets go of the lock.
(exec 9>>"$log" && flock -x 9 && exec sleep 60) &
holder=$!
while ! { flock -n -x "$log" true 2>/dev/null; [ $? -eq 1 ]; }; do sleep 0.05; done
measure "lock held elsewhere"
kill "$holder"
wait "$holder" 2>/dev/null || true

: >"$log"
python3 - "$log" <<'PY' &
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_APPEND)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0x7FFFFFFFFFFFFFFD, 1, 0))
fcntl.flock(fd, fcntl.LOCK_EX)
time.sleep(60)
PY
holder=$!
while ! { flock -n -x "$log" true 2>/dev/null; [ $? -eq 1 ]; }; do sleep 0.05; done
measure "both locks held"
kill "$holder"
