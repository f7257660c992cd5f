#!/usr/bin/env bash
# What a pipe connection costs the service against another build of it: pipe_bench's Ping from 64 client
# processes, each connecting anew for each of its 100 requests, seven rounds, against this build's service, the
# baseline build's service (in turns, which goes first changing every round) and the two line servers
# (testing/line_server). Prints the benchmark's counters: p50, p99 (median with the range of the rounds) and
# processor time per request for each, and the ratios (p99_vs_baseline, p99_vs_epoll, baseline_p99_vs_epoll).
#
#   bash bench/pipe-cost.sh <baseline build folder> [build folder, default build/release]
#
# The baseline is a release build of another checkout, e.g. `git worktree add ../base <commit>` and
# `cmake --preset release && cmake --build --preset release --target vantoro-service` there.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:?the baseline build folder}
build=${2:-build/release}
bench="$build/src/service/pipe_bench"
service="$baseline/src/service/vantoro-service.exe"
[ -x "$bench" ] || { echo "$bench is missing: build the target pipe_bench first" >&2; exit 1; }
[ -x "$service" ] || { echo "$service is missing: build the target vantoro-service there first" >&2; exit 1; }
VANTORO_BENCH_BASELINE_SERVICE=$(realpath "$service") exec "$bench" \
  --benchmark_filter=BM_PingWith64ClientsAgainstTheFloor --benchmark_counters_tabular=false
