#!/bin/sh
# The Windows program end to end, under wine on the machine that builds it: a copy of
# the sample board, drive C bound to it (AREALIST_DRIVE_C=Z:\...), the program run in
# a real terminal, a tmux pane of 80 x 25.
#   windows_e2e_test.sh CASE RUNNER WINE PREFIX PROGRAM LINUX_PROGRAM SOURCE_DIR TOOL
#                       VIEW LINUX_VIEW
# CASE:
#   pane        the screen's text and the cursor as the Linux program leaves them in
#               the same pane (skipped, 77, when LINUX_PROGRAM is not built), and the
#               four display files byte for byte as the Linux build writes them
#               (tests/expected/sample). The pane's screen is compared, not its
#               history: wine's console draws its window on the terminal without
#               scrolling the terminal, so the frame's top row, which the ending's
#               line break scrolls up, stays in the console's history only.
#   redirected  standard output redirected to a file: the screen written once at the
#               end as the Linux program's plain screen (tests/expected/sample/
#               screen.txt), with Windows line ends, and the same display files
#   ctrl-c      Ctrl-C during the 15-second notice of a display file that cannot be
#               replaced (read-only): the console handed back, the run ended with
#               STATUS_CONTROL_C_EXIT, the old file whole and no new file left
#   ctrl-break  the same for a Ctrl-Break, and
#   close       for the console window closed (CTRL_CLOSE_EVENT), each delivered as
#               Windows delivers it (TOOL: a thread of the program at kernelbase's
#               CtrlRoutine; wine's own console sends neither)
#   leftovers   the display folder holding the new files of killed runs and the new
#               file of a live run (TOOL holds it open as a run does): the killed runs'
#               are swept, the live run's is kept, the display files are the Linux
#               build's
#   view        arealist-view.exe (VIEW) in colour on the sample CONFLIST.BBS (a
#               clear-screen code, more lines than the pane) and on a list whose first
#               line fills all 80 columns: the pane's screen, its colours included, and
#               the cursor as the Linux arealist-view (LINUX_VIEW) leaves them
#   junction    a link of the running account where the display folder should be:
#               followed, the display files written where it leads (the Linux build's),
#               the link left as it is. A junction made by wine's mklink /J where wine
#               can, else a POSIX symbolic link, which wine shows as a reparse point;
#               wine shows every file as the running account's, so the refusal of
#               another account's link is tested on the host's answers alone
#   long-path   the board and its display folder nested more than 300 characters deep
#               (past MAX_PATH), the run started elsewhere and sent there by -C (wine
#               cannot start a program in a folder that deep): the same display files,
#               and the manifest that lets Windows give the program long working folders
# RUNNER is wine-run.sh, WINE and PREFIX are its wine and wine prefix; TOOL is
# windows_test_tool.exe.
#
# The test waits for events, never for a time: the pane's output, copied by tmux into
# a FIFO, wakes it to look at the screen again, and the pane's script signals the end
# of the run through tmux's wait-for.
set -eu
case_name=$1
runner=$2
wine=$3
prefix=$4
program=$5
linux_program=$6
source_dir=$7
tool=$8
view=$9
shift 9
linux_view=$1
expected=$source_dir/tests/expected/sample

if [ "$case_name" = pane ] && [ ! -x "$linux_program" ]; then
  echo "the Linux program $linux_program is not built (make build): nothing to compare with"
  exit 77
fi
if [ "$case_name" = view ] && [ ! -x "$linux_view" ]; then
  echo "the Linux program $linux_view is not built (make build): nothing to compare with"
  exit 77
fi
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/arealist-windows-e2e.XXXXXX")
socket=$(basename "$scratch")
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A copy of the sample board with its display folder, for a run named $1 (in $2, else
# in $scratch/$1).
board() {
  root=${2:-$scratch/$1}
  mkdir -p "$root"
  cp -R "$source_dir/examples/board/WC30" "$root/"
  mkdir -p "$root/WC30/DISP"
}

# The Windows name of a folder: wine's drive Z is the root of the file system.
windows_name() {
  printf 'Z:%s' "$1" | tr / '\\'
}

# Each argument in single quotes, for the shell of a pane.
quoted() {
  for argument in "$@"; do
    printf "'%s' " "$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")"
  done
}

# Runs the shell command $3 in a new tmux window named $1 on the board of run $1 (in
# $4, else in $scratch/$1), in a pane of 80 x 25, drive C bound to the board's folder
# by its name on host $2 (windows or linux); the exit status goes to
# $scratch/$1.status and the channel $1 is signalled. A Ctrl-C in the pane is the
# program's alone: the pane's shell traps it.
start_pane() {
  name=$1
  drive=${4:-$scratch/$name}
  root=$drive
  if [ "$2" = windows ]; then
    drive=$(windows_name "$drive")
  fi
  cat >"$scratch/$name.sh" <<EOF
trap : INT
cd $(quoted "$root/WC30")
AREALIST_DRIVE_C=$(quoted "$drive")
export AREALIST_DRIVE_C
$3
echo \$? > $(quoted "$scratch/$name.status")
tmux wait-for -S $name
exec sleep 600
EOF
  if tmux -L "$socket" has-session 2>/dev/null; then
    tmux -L "$socket" new-window -d -n "$name" "sh $(quoted "$scratch/$name.sh")"
  else
    mkfifo "$scratch/wake"
    # Opened for reading and writing, so that neither this open nor tmux's blocks.
    exec 3<>"$scratch/wake"
    # The server keeps none of the test's own descriptors (a holder's input, above 3).
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s e2e -n "$name" \
      "sh $(quoted "$scratch/$name.sh")" 5>&-
  fi
  tmux -L "$socket" pipe-pane -O -t "e2e:$name" "exec cat > $(quoted "$scratch/wake")"
}

screen() {
  tmux -L "$socket" capture-pane -p -t "e2e:$1"
}

# The screen with its colours, as tmux writes them, a black background and the
# terminal's own taken as one: wine's console draws the one as the other.
coloured_screen() {
  escape=$(printf '\033')
  tmux -L "$socket" capture-pane -e -p -t "e2e:$1" |
    sed -e "s/$escape\[40m//g" -e "s/$escape\[49m//g"
}

cursor() {
  tmux -L "$socket" display-message -p -t "e2e:$1" '#{cursor_x},#{cursor_y}'
}

# Waits until the pane of $1 shows $2, looking again at each output of a pane.
wait_for_text() {
  looks=0
  until screen "$1" | grep -qF -- "$2"; do
    looks=$((looks + 1))
    [ "$looks" -le 120 ] || return 1
    # Wakes at the next output of a pane; the timeout only bounds a pane gone quiet.
    timeout 1 dd bs=65536 count=1 <&3 >/dev/null 2>&1 || true
  done
}

wait_for_end() {
  timeout 120 tmux -L "$socket" wait-for "$1" || fail "$1: the run did not end"
}

# The display files of run $1 (in $2, else in $scratch/$1) are the Linux build's, and
# nothing else is in the folder but $3.
same_display_files() {
  root=${2:-$scratch/$1}
  others=${3-}
  for file in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
    cmp -s "$root/WC30/DISP/$file" "$expected/$file" ||
      fail "$1: $file is not the Linux build's"
  done
  left=$(ls -A "$root/WC30/DISP" | tr '\n' ' ')
  [ "$left" = "${others}CONFLIST.BBS CONFLIST.RIP CONFLIST.TXT ECHOLIST.BBS " ] ||
    fail "$1: the display folder holds $left"
}

case "$case_name" in
  pane)
    board windows
    board linux
    start_pane windows windows "$(quoted "$runner" --terminal "$wine" "$prefix" "$program")"
    wait_for_end windows
    start_pane linux linux "$(quoted "$linux_program")"
    wait_for_end linux
    [ "$(cat "$scratch/windows.status")" = 0 ] || fail "exit status $(cat "$scratch/windows.status")"
    screen windows >"$scratch/windows.screen"
    screen linux >"$scratch/linux.screen"
    diff "$scratch/linux.screen" "$scratch/windows.screen" ||
      fail "the screen is not the Linux program's (< Linux, > Windows)"
    [ "$(cursor windows)" = "$(cursor linux)" ] ||
      fail "the cursor at $(cursor windows), the Linux program's at $(cursor linux)"
    same_display_files windows
    ;;
  redirected)
    board redirected
    start_pane redirected windows \
      "$(quoted "$runner" --terminal "$wine" "$prefix" "$program") > $(quoted "$scratch/out.txt")"
    wait_for_end redirected
    [ "$(cat "$scratch/redirected.status")" = 0 ] ||
      fail "exit status $(cat "$scratch/redirected.status")"
    tr -d '\r' <"$scratch/out.txt" | diff "$expected/screen.txt" - ||
      fail "the written screen is not the Linux program's (< Linux, > Windows)"
    lines=$(wc -l <"$scratch/out.txt")
    crlf=$(grep -c "$(printf '\r')\$" "$scratch/out.txt" || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$crlf of $lines lines end in CR LF"
    same_display_files redirected
    ;;
  long-path)
    deep=$scratch/long
    while [ ${#deep} -lt 300 ]; do
      deep=$deep/folder-of-a-board-nested-deep-below
    done
    board long "$deep"
    start_pane long windows "cd $(quoted "$scratch") && $(quoted "$runner" --terminal "$wine" \
      "$prefix" "$program" -C "$(windows_name "$deep/WC30")")" "$deep"
    wait_for_end long
    [ "$(cat "$scratch/long.status")" = 0 ] || fail "exit status $(cat "$scratch/long.status")"
    [ ${#deep} -gt 300 ] || fail "the board's folder is ${#deep} characters long"
    # Where Windows has long paths enabled, the working folder may be that long too.
    grep -q '<ws2:longPathAware>true</ws2:longPathAware>' "$program" ||
      fail "the program's manifest does not say it takes long paths"
    same_display_files long "$deep"
    ;;
  view)
    lists=$scratch/lists/WC30
    mkdir -p "$lists"
    cp "$expected/CONFLIST.BBS" "$lists/"
    # A first line of all 80 columns, in two colours, then a short one.
    {
      printf '@0E@'
      printf '=%.0s' $(seq 79)
      printf '@1C@X\r\n@0B@ Next line\r\n'
    } >"$lists/WIDE.BBS"
    for list in CONFLIST.BBS WIDE.BBS; do
      # A window's name without the dot, which tmux takes for a pane's.
      run=$(printf '%s' "$list" | tr -d . | tr '[:upper:]' '[:lower:]')
      start_pane "windows-$run" windows \
        "$(quoted "$runner" --terminal "$wine" "$prefix" "$view" \
          "$(windows_name "$lists/$list")")" "$scratch/lists"
      wait_for_end "windows-$run"
      start_pane "linux-$run" linux "$(quoted "$linux_view" "$lists/$list")" \
        "$scratch/lists"
      wait_for_end "linux-$run"
      [ "$(cat "$scratch/windows-$run.status")" = 0 ] ||
        fail "$list: exit status $(cat "$scratch/windows-$run.status")"
      coloured_screen "windows-$run" >"$scratch/windows-$run.screen"
      coloured_screen "linux-$run" >"$scratch/linux-$run.screen"
      cmp -s "$scratch/linux-$run.screen" "$scratch/windows-$run.screen" || {
        diff "$scratch/linux-$run.screen" "$scratch/windows-$run.screen" | cat -v
        fail "$list: the screen, or its colours, is not the Linux program's (< Linux, > Windows)"
      }
      [ "$(cursor "windows-$run")" = "$(cursor "linux-$run")" ] ||
        fail "$list: the cursor at $(cursor "windows-$run"), the Linux program's at $(cursor "linux-$run")"
    done
    ;;
  junction)
    board junction
    rmdir "$scratch/junction/WC30/DISP"
    mkdir -p "$scratch/lists/WC30/DISP"
    sh "$runner" "$wine" "$prefix" cmd /c mklink /J "$(windows_name "$scratch/junction/WC30/DISP")" \
      "$(windows_name "$scratch/lists/WC30/DISP")" >/dev/null 2>&1 || true
    if [ -e "$scratch/junction/WC30/DISP" ]; then
      echo "the display folder is a junction made by mklink /J"
    else
      ln -s "$scratch/lists/WC30/DISP" "$scratch/junction/WC30/DISP"
      echo "wine's mklink /J made no junction: the display folder is a symbolic link"
    fi
    start_pane junction windows "$(quoted "$runner" --terminal "$wine" "$prefix" "$program")"
    wait_for_end junction
    [ "$(cat "$scratch/junction.status")" = 0 ] ||
      fail "exit status $(cat "$scratch/junction.status")"
    same_display_files lists
    [ -L "$scratch/junction/WC30/DISP" ] || [ -d "$scratch/junction/WC30/DISP" ] ||
      fail "the link is gone"
    ;;
  leftovers)
    board leftovers
    display=$scratch/leftovers/WC30/DISP
    for random in aaaaaaaaaaaa killedrun234 zzzzzzzz7777 conflistbbs2 q2w3e4r5t6y7; do
      printf 'left by a killed run\r\n' >"$display/.arealist-$random"
    done
    # The new file of a live run, held open as the run holds it.
    mkfifo "$scratch/hold.in" "$scratch/hold.out"
    sh "$runner" --terminal "$wine" "$prefix" "$tool" hold \
      "$(windows_name "$display/.arealist-liverunsfile")" <"$scratch/hold.in" \
      >"$scratch/hold.out" 2>&1 &
    holder=$!
    exec 5>"$scratch/hold.in"
    held=
    read -r held <"$scratch/hold.out" || true
    [ "$(printf '%s' "$held" | tr -d '\r')" = held ] || fail "the live run's file is not held: $held"
    start_pane leftovers windows "$(quoted "$runner" --terminal "$wine" "$prefix" "$program")"
    wait_for_end leftovers
    [ "$(cat "$scratch/leftovers.status")" = 0 ] ||
      fail "exit status $(cat "$scratch/leftovers.status")"
    same_display_files leftovers "" ".arealist-liverunsfile "
    # The live run ends.
    exec 5>&-
    wait "$holder" || fail "the holder of the live run's file failed"
    ;;
  ctrl-c | key | ctrl-break | close)
    board interrupted
    display=$scratch/interrupted/WC30/DISP
    printf 'the list of yesterday\r\n' >"$display/CONFLIST.TXT"
    chmod a-w "$display/CONFLIST.TXT"
    launcher=
    if [ "$case_name" = ctrl-break ] || [ "$case_name" = close ]; then
      # Launched by the tool, which tells the program's process ID.
      launcher="$tool launch $(windows_name "$scratch/interrupted.pid")"
    fi
    # shellcheck disable=SC2086 # the launcher's words
    start_pane interrupted windows \
      "$(quoted "$runner" --terminal "$wine" "$prefix" $launcher "$program")"
    wait_for_text interrupted "Program will terminate in 15 seconds - or strike any key" ||
      fail "no 15-second notice on the screen"
    screen interrupted | grep -qF "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY" ||
      fail "the notice is not that of a refused file"
    # STATUS_CONTROL_C_EXIT (0xC000013A) for a control event; a shell sees its lowest
    # byte.
    status=58
    case "$case_name" in
      ctrl-c) tmux -L "$socket" send-keys -t e2e:interrupted C-c ;;
      ctrl-break | close)
        sh "$runner" "$wine" "$prefix" "$tool" "${case_name#ctrl-}" \
          "$(tr -d '\r\n' <"$scratch/interrupted.pid")" || fail "the $case_name was not delivered"
        ;;
      key)
        tmux -L "$socket" send-keys -t e2e:interrupted x
        status=1
        ;;
    esac
    wait_for_end interrupted
    [ "$(cat "$scratch/interrupted.status")" = "$status" ] ||
      fail "exit status $(cat "$scratch/interrupted.status"), not $status"
    [ "$(cursor interrupted)" = "0,24" ] ||
      fail "the cursor at $(cursor interrupted), not on a fresh row below the frame"
    [ "$(cat "$display/CONFLIST.TXT")" = "$(printf 'the list of yesterday\r')" ] ||
      fail "the old CONFLIST.TXT has changed"
    cmp -s "$display/CONFLIST.BBS" "$expected/CONFLIST.BBS" ||
      fail "CONFLIST.BBS, written before, is not the Linux build's"
    left=$(ls -A "$display" | tr '\n' ' ')
    [ "$left" = "CONFLIST.BBS CONFLIST.TXT " ] || fail "the display folder holds $left"
    left=$(ls -A "$scratch/interrupted/WC30" | tr '\n' ' ')
    [ "$left" = "AREALIST.CFG AREALIST.L AREALIST.TOP CONFDESC.DAT DISP MAKEWILD.DAT " ] ||
      fail "the board's folder holds $left"
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failures; the screens:"
  for run in $(tmux -L "$socket" list-windows -t e2e -F '#W' 2>/dev/null); do
    echo "--- $run"
    screen "$run"
  done
  exit 1
fi
echo "ok: $case_name"
