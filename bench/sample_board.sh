#!/usr/bin/env bash
# The whole run on the sample board of examples/ (60 conferences, six groups, four
# display files), where no pause is due: the best and the median of RUNS runs, each
# a fresh process, and its peak resident memory.
#
#   bash bench/sample_board.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-50}
top=$(cd "$(dirname "$0")/.." && pwd)
program="$top/$build/arealist"
[ -x "$program" ] || { echo "no program at $program; build first" >&2; exit 1; }
work="$top/$build/bench-sample"
rm -rf "$work"
mkdir -p "$work"
cp -R "$top/examples/board/." "$work/"
mkdir -p "$work/WC30/DISP"
export AREALIST_DRIVE_C="$work"

run_program() {
  (cd "$work/WC30" && "$program" </dev/null >/dev/null)
}

run_program  # warm up
times=()
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  run_program
  t1=$(date +%s%N)
  times+=("$(((t1 - t0) / 1000))")
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
best=$(echo "$sorted" | head -n 1)
median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
rss=$( (cd "$work/WC30" && /usr/bin/time -v "$program" </dev/null >/dev/null) 2>&1 |
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
printf 'sample board: %d display files, %d bytes\n' "$(ls "$work/WC30/DISP" | wc -l)" \
  "$(cat "$work"/WC30/DISP/* | wc -c)"
printf 'sample board run: best %d.%03d ms, median %d.%03d ms of %d runs (process start included)\n' \
  $((best / 1000)) $((best % 1000)) $((median / 1000)) $((median % 1000)) "$runs"
printf 'peak resident memory: %s KiB\n' "$rss"
