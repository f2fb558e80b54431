# Paired timing of a whole run against the input/output floor of the same work, for
# the board benchmarks of bench/ (sourced by them; not a benchmark of its own).
#
# The floor is what a run must do at the least: cat of its three input files, cp of
# the same display-file bytes into a fresh folder beside them, and sync -d of the
# copies (each copy's data on the disk). The program and the floor run in turn,
# A B A B ..., and every pair gives one ratio; the figure is the median of the
# ratios, so that it holds while the machine's speed drifts during the run.
#
#   . bench/lib/board_timing.sh [build-dir] [pairs]
#   time_board LABEL PAIRS PROGRAM FOLDER OUTPUTS
#
# FOLDER holds the three input files and is the run's working directory; OUTPUTS is
# the folder of its display files. AREALIST_DRIVE_C must be set. Prints the medians of
# the program's and the floor's wall times, the median ratio, and the program's peak
# resident memory (/usr/bin/time -v); leaves them in board_ms, floor_ms, board_ratio
# and board_rss_kib.
#
# Sourced with the benchmark's own arguments, it sets build (default build), pairs
# (default 21), top (the source tree) and program (the built arealist), and stops
# the benchmark when the program is not built.
set -euo pipefail
export LC_ALL=C
build=${1:-build}
pairs=${2:-21}
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
program="$top/$build/arealist"
[ -x "$program" ] || { echo "no program at $program; build first" >&2; exit 1; }

# Microseconds since the epoch, without a process of its own.
now_us() {
  local t=$EPOCHREALTIME
  echo "${t%.*}${t#*.}"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

time_board() {
  local label=$1 pairs=$2 program=$3 folder=$4 outputs=$5
  local copy="$folder/../floor-copy"
  local inputs=("$folder/AREALIST.CFG" "$folder/MAKEWILD.DAT" "$folder/CONFDESC.DAT")
  local here=$PWD
  run_program() {
    cd "$folder" && "$program" </dev/null >/dev/null
    cd "$here"
  }
  floor() {
    cat "${inputs[@]}" >/dev/null
    rm -rf "$copy"
    mkdir "$copy"
    cp "$outputs"/* "$copy/"
    sync -d "$copy"/*
  }
  run_program # warm up, and the display files the floor copies
  floor
  local program_times=() floor_times=() ratios=() t0 t1 t2 p f
  for _ in $(seq "$pairs"); do
    t0=$(now_us)
    run_program
    t1=$(now_us)
    floor
    t2=$(now_us)
    p=$((t1 - t0))
    f=$((t2 - t1))
    program_times+=("$p")
    floor_times+=("$f")
    ratios+=("$(awk -v p="$p" -v f="$f" 'BEGIN { printf "%.4f", p / f }')")
  done
  rm -rf "$copy"
  board_ms=$(awk -v us="$(median "${program_times[@]}")" 'BEGIN { printf "%.1f", us / 1000 }')
  floor_ms=$(awk -v us="$(median "${floor_times[@]}")" 'BEGIN { printf "%.1f", us / 1000 }')
  board_ratio=$(awk -v r="$(median "${ratios[@]}")" 'BEGIN { printf "%.2f", r }')
  board_rss_kib=$( (cd "$folder" && /usr/bin/time -v "$program" </dev/null >/dev/null) 2>&1 |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
  printf '%s: %d bytes in %d display files\n' "$label" "$(cat "$outputs"/* | wc -c)" \
    "$(ls "$outputs" | wc -l)"
  printf '  program %s ms, floor (cat + cp + sync -d) %s ms: ratio %s (medians of %d pairs)\n' \
    "$board_ms" "$floor_ms" "$board_ratio" "$pairs"
  printf '  peak resident memory: %s KiB\n' "$board_rss_kib"
}
