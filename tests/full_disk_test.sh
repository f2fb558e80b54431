#!/bin/sh
# A disk that fills while the third of five display files is written: files 1 and 2
# are complete, file 3 is as it was before the run (no half-written screen, no
# temporary file beside it), files 4 and 5 are untouched, and the run-time failure
# report shows "ERROR writing " with the third path and ErrorNumber 61.
#
#   full_disk_test.sh AREALIST-PROGRAM BOARD-FILES-TOOL
#
# The disk is a tmpfs of 128 KiB mounted by the test, so it needs root; without root
# (or where mounting is refused) it is skipped (exit status 77). The third file is
# the only RIP file and AREALIST.RIP, its top header, is larger than the whole disk.
set -eu
program=$1
tool=$2

if [ "$(id -u)" != 0 ]; then
  echo "skipped: needs root to mount a small tmpfs"
  exit 77
fi
if ! command -v script >/dev/null 2>&1; then
  echo "skipped: script (util-linux) is not installed"
  exit 77
fi
scratch=$(mktemp -d)
disk="$scratch/disk"
roomy="$scratch/roomy"
mkdir "$disk" "$roomy" "$scratch/WC30"
if ! mount -t tmpfs -o size=128k,mode=0755 tmpfs "$disk"; then
  rm -rf "$scratch"
  echo "skipped: cannot mount a tmpfs"
  exit 77
fi
trap 'umount "$disk"; rm -rf "$scratch"' EXIT

"$tool" "$scratch/WC30" "Full Disk Board" 60 61
printf '%s\r\n' \
  'OUTFILE=D:\LIST1.TXT' \
  'OUTFILE=D:\LIST2.BBS /COLOR /CLS' \
  'OUTFILE=D:\LIST3.RIP /COLOR' \
  'OUTFILE=D:\LIST4.TXT' \
  'OUTFILE=D:\LIST5.BBS /COLOR' \
  'GROUP=Every conference /INCLUDE=0-60' \
  'GROUP=By name /SORT /INCLUDE=0-60' >"$scratch/WC30/AREALIST.CFG"
printf '@0F@Welcome@07@\r\n' >"$scratch/WC30/AREALIST.TOP"
i=0
while [ $i -lt 3000 ]; do
  printf '!|c0F|W0|1K|Y00000200|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#|#\r\n'
  i=$((i + 1))
done >"$scratch/WC30/AREALIST.RIP"

for n in 1 2 3 4 5; do
  case $n in 1 | 4) ext=TXT ;; 3) ext=RIP ;; *) ext=BBS ;; esac
  printf 'the list of yesterday, file %s\r\n' $n >"$disk/LIST$n.$ext"
done
touch -d '2001-01-01 00:00:00' "$disk"/*
cp -p "$disk"/LIST3.RIP "$disk"/LIST4.TXT "$disk"/LIST5.BBS "$scratch"
# Name, size, time of change and inode of the files the run must leave alone.
untouched() { stat -c '%n %s %Y %i' "$disk"/LIST3.RIP "$disk"/LIST4.TXT "$disk"/LIST5.BBS; }
before=$(untouched)

# The run sits in a terminal of its own (script's), so that a key, typed before the
# failure report is reached, cuts its pause short.
run() {
  rm -f "$scratch/keys"
  mkfifo "$scratch/keys"
  (cd "$scratch/WC30" &&
    exec env -i PATH=/usr/bin:/bin TERM=vt100 AREALIST_DRIVE_C="$scratch" AREALIST_DRIVE_D="$1" \
      script -qec "$program" /dev/null <"$scratch/keys" >"$scratch/screen.txt" 2>&1) &
  pid=$!
  exec 3<>"$scratch/keys"  # read-write: never waits for the reader
  printf x >&3
  code=0
  wait $pid || code=$?
  exec 3>&-
  return $code
}

# The same run on a folder with room, for the complete files 1 and 2.
run "$roomy" || { echo "FAIL: the run with room failed"; cat "$scratch/screen.txt"; exit 1; }

status=0
run "$disk" || status=$?
fail() {
  echo "FAIL: $1"
  cat "$scratch/screen.txt"
  ls -la "$disk"
  exit 1
}
[ "$status" = 1 ] || fail "exit status $status, expected 1"
grep -q 'ERROR writing D:\\LIST3.RIP' "$scratch/screen.txt" || fail "no \"ERROR writing D:\\LIST3.RIP\""
grep -q 'TRACEBACK: 61' "$scratch/screen.txt" || fail "no ErrorNumber 61"
cmp -s "$disk/LIST1.TXT" "$roomy/LIST1.TXT" || fail "LIST1.TXT is not complete"
cmp -s "$disk/LIST2.BBS" "$roomy/LIST2.BBS" || fail "LIST2.BBS is not complete"
for name in LIST3.RIP LIST4.TXT LIST5.BBS; do
  cmp -s "$disk/$name" "$scratch/$name" || fail "$name is not as it was"
done
after=$(untouched)
[ "$before" = "$after" ] || fail "files 3 to 5 were touched: $before / $after"
[ "$(ls -A "$disk" | tr '\n' ' ')" = "LIST1.TXT LIST2.BBS LIST3.RIP LIST4.TXT LIST5.BBS " ] ||
  fail "a temporary file was left behind"
echo "passed: files 1 and 2 complete, 3 as before, 4 and 5 untouched, ErrorNumber 61"
