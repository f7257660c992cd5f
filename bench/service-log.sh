#!/usr/bin/env bash
# What one line of the service log costs, this build against another build of the project, in turns in one
# run: ROUNDS rounds, each running this build's and the baseline's service_log_bench once (standard error to
# /dev/null), then the median of each side's times per line, the ratio per round, and the median of those
# ratios with their range.
#
#   bash bench/service-log.sh <baseline source tree> [rounds, default 7]
#
# The baseline tree (for example `git worktree add /tmp/base <commit>`) gets this benchmark's source copied in
# and its release build made, so any earlier build whose ServiceLog has open(path) and write(level, message)
# can be measured.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:?baseline source tree}
rounds=${2:-7}
bench=src/service/runtime/service_log_bench.cpp

build_in() {
  (cd "$1" && cmake --preset release >/dev/null && cmake --build --preset release --target service_log_bench >/dev/null)
}
cp "$bench" "$base/$bench"
build_in .
build_in "$base"

one() {
  "$1/build/release/src/service/service_log_bench" --benchmark_format=csv --benchmark_min_time=0.5 2>/dev/null |
    awk -F, '/^"BM_ServiceLogLine"/ {print $3}'
}
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for round in $(seq "$rounds"); do
  echo "$round $(one .) $(one "$base")" >>"$results"
done
python3 - "$results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
new = [float(r[1]) for r in rows]
old = [float(r[2]) for r in rows]
ratios = [n / o for n, o in zip(new, old)]
print(f"ns per line, this build: median {statistics.median(new):.0f} ({min(new):.0f} to {max(new):.0f})")
print(f"ns per line, baseline:   median {statistics.median(old):.0f} ({min(old):.0f} to {max(old):.0f})")
print(f"this / baseline per round: median {statistics.median(ratios):.2f} ({min(ratios):.2f} to {max(ratios):.2f})")
PY
