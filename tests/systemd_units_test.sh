#!/bin/sh
# The systemd units of the nightly job as cmake --install puts them (under a
# DESTDIR): arealist@.service and arealist@.timer in lib/systemd/system, the example
# settings in share/doc/arealist/examples/board.conf. systemd-analyze verify passes
# on an instance of each (the manual page they name looked for in the install's own
# manual folder), and the service is what the README says: one shot, the settings
# of the instance, the quiet check first with exit status 3 taken as success, the
# quiet run with -C, the file system read-only but the board's drive; the timer
# makes up a night the machine was off. The settings name the board and its drive.
# The service's commands, run as systemd runs them on the sample board, check it and
# write its lists (sound, warned) or fail the unit before the run (failing).
# Skipped (77) without systemd-analyze.
#
#   systemd_units_test.sh BUILD-DIR
set -eu
build=$1
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; }
units="$root/usr/local/lib/systemd/system"
service="$units/arealist@.service"
timer="$units/arealist@.timer"
settings="$root/usr/local/share/doc/arealist/examples/board.conf"
for file in "$service" "$timer" "$settings"; do
  [ -f "$file" ] || fail "no ${file#"$root"}"
done

# An instance of each, as systemctl makes it of the templates.
cp "$service" "$scratch/arealist@board.service"
cp "$timer" "$scratch/arealist@board.timer"
if command -v man >/dev/null 2>&1; then
  man_option=--man=yes
else
  echo "man is not installed: the units' manual page is not looked for"
  man_option=--man=no
fi
MANPATH="$root/usr/local/share/man" systemd-analyze verify "$man_option" \
  "$scratch/arealist@board.service" "$scratch/arealist@board.timer" >"$scratch/verify" 2>&1 ||
  { cat "$scratch/verify"; fail "systemd-analyze verify finds fault with the units"; }
[ ! -s "$scratch/verify" ] || { cat "$scratch/verify"; fail "systemd-analyze verify warns"; }

for line in 'Type=oneshot' 'EnvironmentFile=/etc/arealist/%i.conf' \
  "ExecStartPre=/bin/sh -c 'arealist --check --quiet -C \"\$\$AREALIST_BOARD\" || [ \$\$? -eq 3 ]'" \
  "ExecStart=/bin/sh -c 'exec arealist --quiet -C \"\$\$AREALIST_BOARD\"'" \
  'ProtectSystem=strict' 'ReadWritePaths=-/srv/bbs' 'NoNewPrivileges=yes'; do
  grep -qxF "$line" "$service" || fail "the service has no line $line"
done
for line in 'Persistent=true' 'WantedBy=timers.target'; do
  grep -qxF "$line" "$timer" || fail "the timer has no line $line"
done
for line in 'AREALIST_BOARD=/srv/bbs/WC30' 'AREALIST_DRIVE_C=/srv/bbs'; do
  grep -qxF "$line" "$settings" || fail "the example settings have no line $line"
done
# The service's two commands as systemd runs them ($$ is a $; the settings in the
# environment, the program where systemd's PATH finds it), on a copy of the sample
# board: sound, warned (the check's warnings, the run made) and failing (the check
# fails the unit, so the run is not made).
source=$(cd "$(dirname "$0")/.." && pwd)
script_of() {
  sed -n "s/^$1=\/bin\/sh -c '\(.*\)'\$/\1/p" "$service" | sed 's/\$\$/$/g'
}
pre=$(script_of ExecStartPre)
start=$(script_of ExecStart)
[ -n "$pre" ] && [ -n "$start" ] || fail "the service's commands are not /bin/sh -c '...'"
drive="$scratch/bbs"
service_run() {
  rm -rf "$drive"
  mkdir "$drive"
  cp -R "$source/examples/board/." "$drive/"
  mkdir "$drive/WC30/DISP"
  [ -z "${1-}" ] || printf '%s\r\n' "$1" >>"$drive/WC30/AREALIST.CFG"
  [ -z "${2-}" ] || rmdir "$drive/WC30/DISP"
  pre_status=0
  start_status=
  env -i PATH="$root/usr/local/bin:/usr/bin:/bin" AREALIST_BOARD="$drive/WC30" \
    AREALIST_DRIVE_C="$drive" /bin/sh -c "$pre" >"$scratch/journal" 2>&1 </dev/null ||
    pre_status=$?
  if [ "$pre_status" -eq 0 ]; then
    start_status=0
    env -i PATH="$root/usr/local/bin:/usr/bin:/bin" AREALIST_BOARD="$drive/WC30" \
      AREALIST_DRIVE_C="$drive" /bin/sh -c "$start" >>"$scratch/journal" 2>&1 </dev/null ||
      start_status=$?
  fi
}
service_run
[ "$pre_status/$start_status" = 0/0 ] || fail "a sound board: the commands ended $pre_status/$start_status"
[ ! -s "$scratch/journal" ] || { cat "$scratch/journal"; fail "a sound board writes to the journal"; }
[ -s "$drive/WC30/DISP/CONFLIST.BBS" ] || fail "a sound board's lists are not written"
service_run "GROUP=Empty /INCLUDE=999"
[ "$pre_status/$start_status" = 0/0 ] || fail "a warned board: the commands ended $pre_status/$start_status"
grep -q 'warning: group 7 "Empty" will list no conference' "$scratch/journal" ||
  { cat "$scratch/journal"; fail "a warned board's warnings are not in the journal"; }
[ -s "$drive/WC30/DISP/CONFLIST.BBS" ] || fail "a warned board's lists are not written"
service_run "" no-display-folder
[ "$pre_status" -ne 0 ] && [ -z "$start_status" ] || fail "a failing board was run"
grep -q 'error: cannot write C:\\WC30\\DISP\\CONFLIST.BBS' "$scratch/journal" ||
  { cat "$scratch/journal"; fail "a failing board's cause is not in the journal"; }
echo "passed: systemd-analyze verify takes the units, which run the check and the quiet run"
