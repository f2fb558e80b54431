#!/bin/sh
# Runs a Windows program under wine: wine-run.sh WINE PREFIX PROGRAM [ARGUMENTS...]
# PREFIX is a wine prefix of the build's own, made on first use (one maker at a time,
# so tests started together do not race to set it up); wine's own messages are off.
set -eu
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
exec "$wine" "$@"
