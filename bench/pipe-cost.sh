#!/usr/bin/env bash
# What a pipe connection costs the service against another build of it, in one run of pipe_bench:
# - Ping from 64 client processes, each connecting anew for each of its 100 requests, seven rounds, against this
#   build's service, the baseline build's service (in turns, which goes first changing every round) and the two
#   line servers (testing/line_server); against each service from another peer's image and from the desktop
#   app's (vantoro.exe beside the service), in turns. Counters: p50, p99 (median with the range of the rounds)
#   and processor time per request for each (service, service_app, baseline, baseline_app, threads, epoll), and
#   the ratios (p99_vs_baseline, p99_vs_epoll, service_app_p99_vs_other, service_app_p99_vs_epoll, the same for
#   the baseline, app_p99_vs_baseline_app).
# - GetWebRules from the bridge's path (vantoro-bridge.exe beside the service, started by chrome.exe) against
#   Ping from another peer, 500 one after the other, seven rounds, both builds in turns: p50_ratio with its
#   range (baseline_p50_ratio for the baseline).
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
  --benchmark_filter='BM_PingWith64ClientsAgainstTheFloor|BM_GetWebRulesFromTheBridgeAgainstPing' \
  --benchmark_counters_tabular=false
