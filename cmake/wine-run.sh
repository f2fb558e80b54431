#!/bin/sh
# Runs a Windows program under wine:
#   wine-run.sh [--console] WINE PREFIX PROGRAM [ARGUMENTS...]
# PREFIX is a wine prefix of the build's own, made on first use (one maker at a time,
# so tests started together do not race to set it up); wine's own messages are off.
#
# --console: the program gets a console, wine's console on a pseudo-terminal made by
# script(1), on whose keyboard nobody types. The program's standard output and error
# go to a file that is shown here when it ends, so they stay plain text; its exit
# status is the program's. AREALIST_CONSOLE_TEST=1 tells the program that it has a
# console, so a test that finds none fails instead of skipping.
set -eu
console=no
if [ "${1-}" = --console ]; then
  console=yes
  shift
fi
wine=$1
prefix=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all
if [ ! -f "$prefix/.made" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.made" ]; then
      "$wine" wineboot --init >"$prefix.log" 2>&1 || true
      # The registry is on disk once the server has ended.
      "$(dirname "$wine")/wineserver" --wait || true
      touch "$prefix/.made"
    fi
  ) 9>"$prefix.lock"
fi
if [ "$console" = no ]; then
  exec "$wine" "$@"
fi

# Each argument in single quotes, for the command line that script(1) runs.
quoted() {
  for argument in "$@"; do
    printf "'%s' " "$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")"
  done
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The terminal's keyboard: a pipe that stays open and silent (at the end of its input
# script would type an end-of-file into the console).
mkfifo "$scratch/keys"
status=0
AREALIST_CONSOLE_TEST=1 script -qec \
  "stty rows 25 cols 80; exec $(quoted "$wine" "$@") >$(quoted "$scratch/output") 2>&1" \
  /dev/null 0<>"$scratch/keys" >/dev/null 2>&1 || status=$?
cat "$scratch/output"
exit $status
