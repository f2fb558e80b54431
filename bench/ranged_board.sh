#!/usr/bin/env bash
# A third board of the largest size, unlike the other two, timed against the
# input/output floor of the same work with the same durability
# (bench/lib/board_timing.sh).
#
#   board: 1001 conferences whose names come from a vocabulary of three, so that over
#          three hundred share each name; 25 groups, two of every three sorted, each
#          with a header file and an include list of its own (four overlapping
#          ranges and two single conferences); the 10 display files of the largest
#          board (bench/lib/make_board.py ranged).
#
# Prints the medians of PAIRS pairs (program, floor) and the median ratio (target at
# most 1.1) and the peak resident memory (target at most 4 MiB, 4096 KiB).
#
#   bash bench/ranged_board.sh [build-dir] [pairs]
. "$(dirname "$0")/lib/board_timing.sh" "$@"
work="$top/$build/bench-ranged"
rm -rf "$work"
python3 "$top/bench/lib/make_board.py" ranged "$work/C/BBS"

# Folders changed in the last two seconds are listed afresh on every look-up.
sleep 3

export AREALIST_DRIVE_C="$work/C"
time_board "ranged board" "$pairs" "$program" "$work/C/BBS" "$work/C/BBS/DISP"
echo "  targets: ratio at most 1.1, peak resident memory at most 4096 KiB"
