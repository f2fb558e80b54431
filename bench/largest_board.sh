#!/usr/bin/env bash
# The largest board the formats allow, timed against the input/output floor of the
# same work with the same durability.
#
#   board: 1001 named conferences (0 to 1000, names of 25 characters), 25 groups that
#          each include 0-1000 (every other one sorted, each with a header file), and
#          10 display files in the different modes (plain, colour, RIP, /CLS): about
#          12 MB written, every file flushed to the disk before its rename.
#   floor: cat of the three inputs, cp of the same output bytes to a fresh folder,
#          and sync -d of the copies (each copy flushed to the disk).
#
# Prints the best of RUNS timings of each, their ratio (the target is at most 2) and
# the program's peak resident memory (target below 8 MiB, 8192 KiB).
#
#   bash bench/largest_board.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
top=$(cd "$(dirname "$0")/.." && pwd)
program="$top/$build/arealist"
[ -x "$program" ] || { echo "no program at $program; build first" >&2; exit 1; }
work="$top/$build/bench-largest"
rm -rf "$work"
mkdir -p "$work/C/BBS/DISP" "$work/copy"

python3 - "$work/C/BBS" <<'EOF'
import os, sys
folder = sys.argv[1]
highest = 1000
mw = bytearray(1024)
name = b"The Largest Board Of All 30 ch"
mw[64] = len(name)
mw[65:65 + len(name)] = name
mw[803:805] = highest.to_bytes(2, "little")
open(os.path.join(folder, "MAKEWILD.DAT"), "wb").write(mw)
cd = bytearray()
for n in range(highest + 1):
    record = bytearray(600)
    # Names whose order runs against the numbers, so the sort has work to do.
    text = ("Conference %04d of board" % (1000 - n)).ljust(25)[:25].encode()
    record[0] = len(text)
    record[1:1 + len(text)] = text
    cd += record
open(os.path.join(folder, "CONFDESC.DAT"), "wb").write(cd)
outputs = [
    "C:\\BBS\\DISP\\LIST1.TXT",
    "C:\\BBS\\DISP\\LIST2.BBS /COLOR",
    "C:\\BBS\\DISP\\LIST3.RIP",
    "C:\\BBS\\DISP\\LIST4.RIP /COLOR",
    "C:\\BBS\\DISP\\LIST5.BBS /COLOR /CLS",
    "C:\\BBS\\DISP\\LIST6.TXT /CLS",
    "C:\\BBS\\DISP\\LIST7.RIP /COLOR /CLS",
    "C:\\BBS\\DISP\\LIST8.BBS /COLOR",
    "C:\\BBS\\DISP\\LIST9.TXT",
    "C:\\BBS\\DISP\\LIST10.RIP",
]
lines = ["OUTFILE=" + o for o in outputs]
for g in range(25):
    letter = chr(ord("A") + g)
    sort = " /SORT" if g % 2 == 0 else ""
    lines.append("GROUP=Every Conference %02d%s /HEADER=%s /INCLUDE=0-1000" % (g + 1, sort, letter))
    open(os.path.join(folder, "AREALIST." + letter), "wb").write(
        b"@0E@  The conferences of group " + letter.encode() + b"@07@\r\n")
open(os.path.join(folder, "AREALIST.CFG"), "wb").write(("\r\n".join(lines) + "\r\n").encode())
open(os.path.join(folder, "AREALIST.TOP"), "wb").write(
    b"@0F@Welcome to the largest board@07@\r\n@0B@Its conferences:@07@\r\n")
open(os.path.join(folder, "AREALIST.RIP"), "wb").write(b"!|1K|#|#|#\r\n")
EOF

# A board's folders are old when its lists are made; folders changed in the last two
# seconds are listed afresh on every look-up, so let the new ones settle first.
sleep 3

export AREALIST_DRIVE_C="$work/C"
now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -n 1; }

run_program() {
  (cd "$work/C/BBS" && "$program" </dev/null >/dev/null)
}

floor() {
  cat "$work/C/BBS/AREALIST.CFG" "$work/C/BBS/MAKEWILD.DAT" "$work/C/BBS/CONFDESC.DAT" >/dev/null
  rm -rf "$work/copy"
  mkdir "$work/copy"
  cp "$work"/C/BBS/DISP/* "$work/copy/"
  sync -d "$work"/copy/*
}

run_program  # warm up, and the output bytes for the floor
bytes=$(cat "$work"/C/BBS/DISP/* | wc -c)
program_times=()
floor_times=()
for _ in $(seq "$runs"); do
  t0=$(now); run_program; t1=$(now)
  floor; t2=$(now)
  program_times+=("$(echo "$t1 - $t0" | bc -l)")
  floor_times+=("$(echo "$t2 - $t1" | bc -l)")
done
p=$(best "${program_times[@]}")
f=$(best "${floor_times[@]}")
rss=$( (cd "$work/C/BBS" && /usr/bin/time -v "$program" </dev/null >/dev/null) 2>&1 |
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
printf 'display files: %d bytes in %d files\n' "$bytes" "$(ls "$work/C/BBS/DISP" | wc -l)"
printf 'program: %.4f s   floor (cat + cp + sync -d): %.4f s   ratio: %.2f (target at most 2)\n' \
  "$p" "$f" "$(echo "$p / $f" | bc -l)"
printf 'peak resident memory: %s KiB (target below 8192)\n' "$rss"
