#!/bin/sh
# The sanitizer build's program on mutated copies of the sample board: every run ends
# by itself within its pause, with exit status 0 or 1, and without a sanitizer report.
#
#   mutated_boards_test.sh PROGRAM GENERATOR SAMPLE-BOARD SCRATCH COUNT SEED JOBS
#
# Runs go JOBS at a time: a run that ends in a failure report pauses for 5 or 15
# seconds (real seconds, as no key can cut it short without a terminal), and most
# runs do not pause at all. Each board keeps its screen, its messages and its exit
# status under SCRATCH/<board>/ for a look after a failure.
set -eu
program=$1
generator=$2
sample=$3
scratch=$4
count=$5
seed=$6
jobs=$7
# Far above the longest pause (15 seconds): a run still going then is hung.
limit=90

rm -rf "$scratch"
mkdir -p "$scratch"
"$generator" "$sample" "$scratch" "$count" "$seed" >"$scratch/mutations.txt"

export program limit
ls "$scratch" | grep -E '^[0-9]+$' | xargs -P "$jobs" -I{} sh -c '
  board="$1"
  cd "$board/WC30"
  set +e
  AREALIST_DRIVE_C="$board" \
    ASAN_OPTIONS=detect_leaks=1:exitcode=86:abort_on_error=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87 \
    timeout -k 10 "$limit" "$program" </dev/null >"$board/screen.txt" 2>"$board/messages.txt"
  echo $? >"$board/status"
' _ "$scratch/{}"

failures=0
exits0=0
exits1=0
for status_file in "$scratch"/*/status; do
  board=$(dirname "$status_file")
  name=$(basename "$board")
  status=$(cat "$status_file")
  problem=""
  case $status in
    0) exits0=$((exits0 + 1)) ;;
    1) exits1=$((exits1 + 1)) ;;
    124 | 137) problem="no end within $limit seconds" ;;
    *) problem="exit status $status" ;;
  esac
  if grep -qE 'Sanitizer|runtime error' "$board/messages.txt"; then
    problem="${problem:+$problem, }a sanitizer report"
  fi
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "board $name: $problem"
    grep "^$name " "$scratch/mutations.txt" || true
    head -20 "$board/messages.txt"
  fi
done
runs=$(ls "$scratch"/*/status | wc -l)
echo "$runs boards: $exits0 complete runs (status 0), $exits1 failure reports (status 1), $failures faults"
[ "$runs" -eq "$count" ] || { echo "only $runs of $count boards ran"; exit 1; }
[ "$failures" -eq 0 ]
