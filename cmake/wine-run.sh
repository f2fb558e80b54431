#!/bin/sh
# Runs a Windows program under wine:
#   wine-run.sh [--console | --terminal] WINE PREFIX PROGRAM [ARGUMENTS...]
# PREFIX is a wine prefix of the build's own, made on first use (one maker at a time,
# so tests started together do not race to set it up); wine's own messages are off.
#
# The program's standard output and error go to a file that is shown here when it
# ends; the exit status is the program's.
#
# --console: the program gets a console, wine's console on a pseudo-terminal made by
# script(1), on whose keyboard nobody types; its output still comes here as plain
# text. AREALIST_CONSOLE_TEST=1 tells the program that it has a console, so a test
# that finds none fails instead of skipping.
#
# --terminal: the program runs on this script's own terminal and standard handles
# (wine makes a console of the terminal), as an operator runs it; nothing is caught.
set -eu
console=no
case "${1-}" in
  --console) console=yes; shift ;;
  --terminal) console=terminal; shift ;;
esac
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
if [ "$console" = terminal ]; then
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
# The console's keyboard: a pipe that stays open and silent (at the end of its input
# script would type an end-of-file into the console).
mkfifo "$scratch/keys"

# One start of the program, its output (standard output and error) to a file;
# sets `status`.
start() {
  status=0
  if [ "$console" = no ]; then
    "$wine" "$@" >"$scratch/output" 2>&1 || status=$?
  else
    AREALIST_CONSOLE_TEST=1 script -qec \
      "stty rows 25 cols 80; exec $(quoted "$wine" "$@") >$(quoted "$scratch/output") 2>&1" \
      /dev/null 0<>"$scratch/keys" >/dev/null 2>&1 || status=$?
  fi
}

start "$@"
# Now and then (about one start in a thousand, more often under load) wine ends a
# program before it has begun, with status 1 and not a byte written; every program
# run here writes something, so such a start is tried once more.
if [ "$status" -eq 1 ] && [ ! -s "$scratch/output" ]; then
  echo "wine-run.sh: $1 ended before it began; started again" >&2
  start "$@"
fi
cat "$scratch/output"
exit "$status"
