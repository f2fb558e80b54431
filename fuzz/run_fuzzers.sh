#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, JOBS at a time:
#
#   run_fuzzers.sh BUILD-DIR SECONDS JOBS [TARGET...]
#
# Each target starts from its seeds (fuzz/corpus/<target>, only read) and from what
# earlier runs found (BUILD-DIR/fuzz-work/<target>, kept between runs). Any crash,
# leak, sanitizer report or input that runs longer than the per-input timeout fails
# the run; the input is kept as BUILD-DIR/fuzz-artifacts/<target>-crash-..., to be
# added to fuzz/corpus/<target>/ once fixed so that it is replayed by every test run.
# FUZZ_FLAGS adds libFuzzer flags (for instance -use_value_profile=1).
set -uo pipefail
build=$1
seconds=$2
jobs=$3
shift 3
top=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
# Every target of the build (its fuzz/targets.txt) unless some are named.
[ ${#targets[@]} -gt 0 ] || mapfile -t targets <"$build/fuzz/targets.txt"
# An input that takes this long (seconds) is a hang: no input of a good run needs one.
per_input_timeout=${FUZZ_INPUT_TIMEOUT:-10}

run_target() {
  local target=$1
  local work="$build/fuzz-work/$target"
  local log="$build/fuzz-logs/$target.log"
  mkdir -p "$work" "$build/fuzz-artifacts" "$build/fuzz-logs"
  # The outer limit catches a fuzzer that does not stop by itself.
  timeout --kill-after=30 $((seconds + 300)) \
    "$build/fuzz/fuzz_$target" "$work" "$top/fuzz/corpus/$target" \
    -dict="$top/fuzz/arealist.dict" -max_total_time="$seconds" -timeout="$per_input_timeout" \
    -rss_limit_mb=2048 -print_final_stats=1 ${FUZZ_FLAGS:-} \
    -artifact_prefix="$build/fuzz-artifacts/$target-" >"$log" 2>&1
  local status=$?
  local summary
  summary=$(grep -E '^#[0-9]+.*DONE' "$log" | tail -1)
  if [ $status -ne 0 ] || grep -qE 'Sanitizer|runtime error|fuzz check failed' "$log"; then
    echo "FAIL $target (exit status $status), see $log:"
    grep -E 'ERROR|SUMMARY|runtime error|fuzz check failed|Test unit written|timeout' "$log" | head -20
    return 1
  fi
  echo "ok   $target: $summary"
}
export -f run_target
export build seconds top per_input_timeout FUZZ_FLAGS

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {}
