#!/usr/bin/env bash
# The JSON layer against serde_json, the reader whose rules it follows: both sides read and write the
# same records from the same input files, and the table gives each side's time and their ratio.
#
#   bash bench/json-bench.sh [rounds] [cases]   (default 5 rounds, every case; CASES is a regular
#                                                expression over the case names)
#
# Each side takes 7 samples of 0.2 s per case and round, in processor time of its own thread. Both are
# taken by the same statistic (bench/json-compare.py): each side's median in a round, their ratio per
# round, and the median of those ratios with their range.
# Builds json_bench with the release preset and bench/json-reference offline from Debian's crates.
# JSON_BENCH=<path of another json_bench> measures that one instead (an earlier commit's, say).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
cases=${2:-.}

bash scripts/install-deps.sh --bench

ours=${JSON_BENCH:-build/release/src/shared/json_bench}
if [ -z "${JSON_BENCH:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target json_bench >/dev/null
fi
# Debian's compiler builds Debian's crates; a rustup toolchain earlier in PATH would do too, but this keeps
# the figures reproducible.
(cd bench/json-reference &&
  CARGO_TARGET_DIR="$PWD/../../build/release/json-reference" RUSTC=/usr/bin/rustc \
    /usr/bin/cargo build --release --offline --quiet)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both sides use glibc's malloc. Its default trims the heap after every freed megabyte, which turns the large
# cases into a page-fault count that depends on how each side grows its buffers; fixed thresholds keep the
# figures about the readers and writers.
export GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=67108864
# Case by case, the two sides one after the other, so that a burst of other work on the machine meets both.
VANTORO_JSON_BENCH_INPUTS="$work" "$ours" --benchmark_list_tests \
  --benchmark_filter="$cases" >"$work/cases"
for round in $(seq "$rounds"); do
  while read -r case; do
    "$ours" --benchmark_filter="^$case\$" --benchmark_min_time=0.2 \
      --benchmark_repetitions=7 --benchmark_format=json \
      >"$work/ours-$round-$case.json"
    build/release/json-reference/release/json-reference "$work" 7 0.2 "${case#BM_}" \
      >"$work/reference-$round-$case.jsonl"
  done <"$work/cases"
done
python3 bench/json-compare.py "$work"
