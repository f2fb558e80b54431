#!/usr/bin/env bash
# The largest board the formats allow, timed against the input/output floor of the
# same work with the same durability (bench/lib/board_timing.sh), and the same board
# at a quarter and a half of its conferences, to show that the cost grows linearly.
#
#   board: 1001 named conferences (0 to 1000, names of 25 characters, all different),
#          25 groups that each include 0-1000 (every other one sorted, each with a
#          header file), and 10 display files in the different modes (plain, colour,
#          RIP, /CLS): about 12 MB written, every file flushed to the disk before its
#          rename (bench/lib/make_board.py largest).
#
# Prints the medians of PAIRS pairs (program, floor) and the median ratio (target at
# most 1.1), the peak resident memory (target at most 4 MiB, 4096 KiB), then the
# program's time on the quarter, half and whole board.
#
#   bash bench/largest_board.sh [build-dir] [pairs]
. "$(dirname "$0")/lib/board_timing.sh" "$@"
work="$top/$build/bench-largest"
rm -rf "$work"
for highest in 250 500 1000; do
  python3 "$top/bench/lib/make_board.py" largest "$work/$highest/C/BBS" "$highest"
done

# A board's folders are old when its lists are made; folders changed in the last two
# seconds are listed afresh on every look-up, so let the new ones settle first.
sleep 3

export AREALIST_DRIVE_C="$work/1000/C"
time_board "largest board" "$pairs" "$program" "$work/1000/C/BBS" "$work/1000/C/BBS/DISP"
echo "  targets: ratio at most 1.1, peak resident memory at most 4096 KiB"

declare -A scaled
for highest in 250 500 1000; do
  export AREALIST_DRIVE_C="$work/$highest/C"
  time_board "largest board, conferences 0-$highest" "$pairs" "$program" \
    "$work/$highest/C/BBS" "$work/$highest/C/BBS/DISP" >/dev/null
  scaled[$highest]="$board_ms ms (floor $floor_ms ms, ratio $board_ratio)"
done
echo "cost against size (conferences x 25 groups x 10 files):"
echo "  quarter (251 conferences): ${scaled[250]}"
echo "  half (501 conferences):    ${scaled[500]}"
echo "  whole (1001 conferences):  ${scaled[1000]}"
