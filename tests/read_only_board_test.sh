#!/bin/sh
# A MAKEWILD.DAT or a CONFDESC.DAT that the run may read but not write cannot be
# opened, since both Wildcat files are opened for reading and writing: the run shows
# the service error with ECode 261 (access denied), names the file, its host path and
# the reason on standard error, and ends with exit status 1. A display folder that the
# run may not write: the report with the 15-second notice, no wait (standard output is
# a file, nobody watches), the reason on standard error, the old list kept; --check
# finds the same and changes nothing.
#
#   read_only_board_test.sh AREALIST-PROGRAM BOARD-FILES-TOOL
#
# The program runs as the unprivileged user 65534, so the test needs root to start it;
# without root it is skipped (exit status 77).
set -eu
program=$1
tool=$2

if [ "$(id -u)" != 0 ]; then
  echo "skipped: needs root to run the program as an unprivileged user"
  exit 77
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "skipped: setpriv is not installed"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/WC30" "$scratch/WC30/DISP"
chmod 777 "$scratch/WC30/DISP"
# A copy the unprivileged user can surely reach and run.
cp "$program" "$scratch/arealist"
chmod 755 "$scratch/arealist"

"$tool" "$scratch/WC30" "Read Only Board" 3 4
printf 'OUTFILE=C:\\WC30\\DISP\\CONFLIST.BBS\r\nGROUP=All /INCLUDE=0-3\r\n' \
  >"$scratch/WC30/AREALIST.CFG"
chmod 644 "$scratch/WC30/AREALIST.CFG"

run_as_nobody() {
  (cd "$scratch/WC30" &&
    env -i PATH=/usr/bin:/bin AREALIST_DRIVE_C="$scratch" \
      setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$scratch/arealist" "$@" >"$scratch/screen.txt" 2>"$scratch/errors.txt" </dev/null)
}

# expect_reason CASE LINE: standard error of the last run is LINE alone.
expect_reason() {
  if [ "$(cat "$scratch/errors.txt")" != "$2" ]; then
    echo "FAIL: $1: standard error is not \"$2\""
    cat "$scratch/errors.txt"
    exit 1
  fi
}

# One of the two readable by everyone, writable by root only.
for file in MAKEWILD.DAT CONFDESC.DAT; do
  chmod 666 "$scratch/WC30/MAKEWILD.DAT" "$scratch/WC30/CONFDESC.DAT"
  chmod 444 "$scratch/WC30/$file"
  status=0
  run_as_nobody || status=$?
  if [ "$status" != 1 ]; then
    echo "FAIL: read-only $file: exit status $status, expected 1"
    cat "$scratch/screen.txt" "$scratch/errors.txt"
    exit 1
  fi
  if ! grep -q 'ECode error: 261, Element: 2000' "$scratch/screen.txt"; then
    echo "FAIL: read-only $file: the screen does not show \"ECode error: 261, Element: 2000\""
    cat "$scratch/screen.txt" "$scratch/errors.txt"
    exit 1
  fi
  expect_reason "read-only $file" "arealist: cannot open $file ($scratch/WC30/$file): permission denied; it is opened for reading and writing (ECode 261)"
done

# The same board with both files writable: no access failure, so the ones above came
# from the files' permission bits.
chmod 666 "$scratch/WC30/MAKEWILD.DAT" "$scratch/WC30/CONFDESC.DAT"
status=0
run_as_nobody || status=$?
if grep -q 'ECode error: 261' "$scratch/screen.txt"; then
  echo "FAIL: ECode 261 with writable board files"
  cat "$scratch/screen.txt"
  exit 1
fi

# The display folder root's alone, the old list in it.
printf 'the list of yesterday\r\n' >"$scratch/WC30/DISP/CONFLIST.BBS"
chmod 644 "$scratch/WC30/DISP/CONFLIST.BBS"
chmod 755 "$scratch/WC30/DISP"
status=0
run_as_nobody || status=$?
if [ "$status" != 1 ] ||
  ! grep -q 'DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY' "$scratch/screen.txt" ||
  ! grep -q 'Program will terminate in 15 seconds - or strike any key' "$scratch/screen.txt"; then
  echo "FAIL: read-only display folder: exit status $status, expected 1 and the 15-second notice"
  cat "$scratch/screen.txt" "$scratch/errors.txt"
  exit 1
fi
expect_reason "read-only display folder" "arealist: cannot write C:\\WC30\\DISP\\CONFLIST.BBS ($scratch/WC30/DISP/CONFLIST.BBS): permission denied"
# The check says the same of the folder, and leaves it as it is.
status=0
run_as_nobody --check || status=$?
finding="AREALIST.CFG:1: error: cannot write C:\\WC30\\DISP\\CONFLIST.BBS ($scratch/WC30/DISP/CONFLIST.BBS): permission denied; the run reports error 70 with \"ERROR writing C:\\WC30\\DISP\\CONFLIST.BBS\""
if [ "$status" != 1 ] || [ "$(head -n 1 "$scratch/screen.txt")" != "$finding" ]; then
  echo "FAIL: --check of a read-only display folder: exit status $status, expected 1 and \"$finding\""
  cat "$scratch/screen.txt" "$scratch/errors.txt"
  exit 1
fi
if [ "$(ls "$scratch/WC30/DISP")" != CONFLIST.BBS ] ||
  [ "$(cat "$scratch/WC30/DISP/CONFLIST.BBS")" != "$(printf 'the list of yesterday\r')" ]; then
  echo "FAIL: read-only display folder: the old list was not kept as it was"
  ls -l "$scratch/WC30/DISP"
  exit 1
fi
echo "passed: a read-only MAKEWILD.DAT or CONFDESC.DAT shows ECode 261, a read-only display folder the 15-second notice; each names its file on standard error; exit status 1"
