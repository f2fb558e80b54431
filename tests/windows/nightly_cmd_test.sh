#!/bin/sh
# arealist-nightly.cmd under wine, beside the built arealist.exe as the .zip has them:
# the script run by cmd on a copy of the sample board (drive C bound to its folder),
#   sound    exit status 0, the display files written, the log empty
#   warned   exit status 0, the display files written, the check's warnings in the log
#   failing  exit status 1, no display file written, the check's errors in the log
# and without a board folder, its usage and exit status 2.
#   nightly_cmd_test.sh RUNNER WINE PREFIX PROGRAM SOURCE_DIR
set -eu
runner=$1
wine=$2
prefix=$3
program=$4
source_dir=$5
scratch=$(mktemp -d "${TMPDIR:-/tmp}/arealist-nightly.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}
windows_name() {
  printf 'Z:%s' "$1" | tr / '\\'
}

mkdir "$scratch/AREALIST"
cp "$program" "$scratch/AREALIST/arealist.exe"
cp "$source_dir/packaging/windows/arealist-nightly.cmd" "$scratch/AREALIST/"
script=$(windows_name "$scratch/AREALIST/arealist-nightly.cmd")
log="$scratch/nightly.log"

# One night on a fresh copy of the sample board; $1 is added to its AREALIST.CFG,
# and with $2 the display folder is left out. Sets `status`.
night() {
  rm -rf "$scratch/board"
  mkdir "$scratch/board"
  cp -R "$source_dir/examples/board/WC30" "$scratch/board/"
  [ -z "$1" ] || printf '%s\r\n' "$1" >>"$scratch/board/WC30/AREALIST.CFG"
  [ -n "${2-}" ] || mkdir "$scratch/board/WC30/DISP"
  status=0
  AREALIST_DRIVE_C=$(windows_name "$scratch/board") sh "$runner" "$wine" "$prefix" cmd /c \
    "$script" "$(windows_name "$scratch/board/WC30")" "$(windows_name "$log")" \
    >"$scratch/output" 2>&1 || status=$?
}

night ""
[ "$status" -eq 0 ] || { cat "$scratch/output" "$log"; fail "a sound night: exit status $status"; }
[ -f "$log" ] && [ ! -s "$log" ] || { cat "$log"; fail "a sound night's log is not empty"; }
for file in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
  cmp -s "$scratch/board/WC30/DISP/$file" "$source_dir/tests/expected/sample/$file" ||
    fail "a sound night wrote another $file"
done

night "GROUP=Empty /INCLUDE=999"
[ "$status" -eq 0 ] || { cat "$log"; fail "a warned night: exit status $status"; }
grep -q "^AREALIST.CFG:16: warning: group 7 \"Empty\" will list no conference$(printf '\r')\$" "$log" ||
  { cat "$log"; fail "a warned night's log has not the warning"; }
! grep -qv 'warning:' "$log" || { cat "$log"; fail "a warned night's log has more than warnings"; }
[ -s "$scratch/board/WC30/DISP/CONFLIST.BBS" ] || fail "a warned night wrote no list"

night "" no-display-folder
[ "$status" -eq 1 ] || { cat "$log"; fail "a failing night: exit status $status"; }
grep -q '^AREALIST.CFG:5: error: cannot write C:\\WC30\\DISP\\CONFLIST.BBS (Z:.*\\WC30\\DISP\\CONFLIST.BBS): no such folder' \
  "$log" || { cat "$log"; fail "a failing night's log has not the cause"; }
! grep -q 'AREALIST version' "$log" || fail "a failing night was run"

status=0
sh "$runner" "$wine" "$prefix" cmd /c "$script" >"$scratch/output" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "without a board folder: exit status $status"
grep -q 'Usage: arealist-nightly.cmd BOARD-FOLDER' "$scratch/output" ||
  { cat "$scratch/output"; fail "without a board folder: no usage"; }
echo "arealist-nightly.cmd logs only what needs the operator and ends with the run's status"
