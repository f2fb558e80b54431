#!/bin/sh
# Runs every benchmark and prints its figures: each executable built under
# BUILD_DIR/bench (the Google Benchmark programs of bench/*.cpp), then each shell
# script bench/*.sh other than this one, called as `bash SCRIPT BUILD_DIR`.
# Called by `make bench` as `sh bench/run.sh BUILD_DIR` (default build).
#
# A new benchmark needs nothing here: add its executable to bench/CMakeLists.txt, or
# put a script in bench/ that takes the build directory as its first argument.
# Extra arguments after BUILD_DIR go to every Google Benchmark program (for example
# --benchmark_filter=Sort).
set -u
build=${1:-build}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")" && pwd)
ran=0
failed=""

run_one() {
  name=$1
  shift
  echo "== $name"
  if "$@"; then
    ran=$((ran + 1))
  else
    failed="$failed $name"
  fi
  echo
}

if [ -d "$build/bench" ]; then
  for exe in "$build"/bench/*; do
    if [ -f "$exe" ] && [ -x "$exe" ]; then
      run_one "$(basename "$exe")" "$exe" "$@"
    fi
  done
else
  echo "no benchmark programs under $build/bench (is libbenchmark-dev installed?)" >&2
  failed="$failed (programs)"
fi

for script in "$here"/*.sh; do
  [ "$script" = "$here/run.sh" ] && continue
  [ -f "$script" ] || continue
  run_one "$(basename "$script")" bash "$script" "$build"
done

echo "benchmarks run: $ran"
if [ -n "$failed" ]; then
  echo "failed:$failed" >&2
  exit 1
fi
