#!/usr/bin/env bash
# The whole run on the sample board of examples/ (60 conferences, six groups, four
# display files), where no pause is due, timed against the input/output floor of the
# same work with the same durability (bench/lib/board_timing.sh): the medians of
# PAIRS pairs (program, floor), the median ratio (target at most 1) and the peak
# resident memory.
#
#   bash bench/sample_board.sh [build-dir] [pairs]
. "$(dirname "$0")/lib/board_timing.sh" "$@"
work="$top/$build/bench-sample"
rm -rf "$work"
mkdir -p "$work"
cp -R "$top/examples/board/." "$work/"
mkdir -p "$work/WC30/DISP"

# Folders changed in the last two seconds are listed afresh on every look-up.
sleep 3

export AREALIST_DRIVE_C="$work"
time_board "sample board" "$pairs" "$program" "$work/WC30" "$work/WC30/DISP"
echo "  targets: ratio at most 1, peak resident memory at most 4096 KiB"
