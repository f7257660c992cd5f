#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for SECONDS (default 60) each, starting from
# its checked-in seeds. Prints each target's executions and coverage; fails when any target found an
# input that crashes it (kept in build/fuzz/artifacts/TARGET/; make it a row of the reader's unit table).
#   scripts/fuzz.sh [seconds per target] [target name ...]
# FUZZ_JOBS targets run at once (default 1, so that the figures of one target do not depend on the others).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target vantoro_fuzzers -j "$(nproc)"

mapfile -t sources < <(find src -name '*_fuzz.cpp' | sort)
if [ $# -gt 0 ]; then
  wanted=" $* "
  mapfile -t sources < <(for s in "${sources[@]}"; do [[ $wanted == *" $(basename "$s" .cpp) "* ]] && echo "$s"; done)
fi

run_one() {
  local src=$1 seconds=$2 build=$3
  local stem dir binary work artifacts log
  stem=$(basename "$src" .cpp)
  dir=$(dirname "$src")
  binary=$(find "$build/src" -type f -name "$stem" -perm -u+x | head -1)
  work="$build/corpus/$stem"
  artifacts="$build/artifacts/$stem"
  log="$build/logs/$stem.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" -close_fd_mask=3)
  [ -f "$dir/$stem.dict" ] && args+=(-dict="$dir/$stem.dict")
  local seeds=()
  [ -d "$dir/${stem}_corpus" ] && seeds=("$dir/${stem}_corpus")
  local status=0
  "$binary" "${args[@]}" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local done_line execs
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  local cov ft corp
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$done_line")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$done_line")
  corp=$(sed -nE 's|.* corp: ([0-9]+)/.*|\1|p' <<<"$done_line")
  if [ $status -eq 0 ]; then
    printf '%-28s ok      execs %-10s cov %-6s ft %-6s corpus %s\n' "$stem" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
  else
    printf '%-28s FAILED  see %s and %s\n' "$stem" "$log" "$artifacts/"
    return 1
  fi
}
export -f run_one

printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
