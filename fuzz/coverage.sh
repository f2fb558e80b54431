#!/usr/bin/env bash
# How much of the product code the fuzz targets' corpora reach, by clang's
# source-based coverage:
#
#   coverage.sh BUILD-DIR CORPUS-DIR[:CORPUS-DIR...] [TARGET...]
#
# Builds the corpus replays of the fuzz targets (fuzz_replay_<target>) and the two
# programs with -fprofile-instr-generate -fcoverage-mapping in BUILD-DIR (clang++,
# llvm-profdata and llvm-cov of the same version on PATH, or CLANGXX, LLVM_PROFDATA
# and LLVM_COV naming them), runs every file of each CORPUS-DIR/<target> through its
# target, and prints the lines, functions and regions reached per folder of src/
# (tests and src/testing left out; src/host/win32 is not built on this host) and in
# all. The programs are measured without being run, so that the code no target
# reaches counts as not reached. The merged profile is BUILD-DIR/coverage.profdata;
# BUILD-DIR/coverage-files.txt has the figures per file.
set -euo pipefail
build=$1
corpus=$2
shift 2
top=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
clangxx=${CLANGXX:-clang++}
profdata=${LLVM_PROFDATA:-llvm-profdata}
llvm_cov=${LLVM_COV:-llvm-cov}
jobs=${JOBS:-4}

flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DBUILD_TESTING=ON \
  -DAREALIST_BENCHMARKS=OFF >/dev/null
# Every target of the build (its fuzz/targets.txt) unless some are named.
[ ${#targets[@]} -gt 0 ] || mapfile -t targets <"$build/fuzz/targets.txt"
cmake --build "$build" -j "$jobs" --target arealist arealist-view \
  $(printf 'fuzz_replay_%s ' "${targets[@]}") >/dev/null

profiles="$build/coverage-profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=(-object "$build/arealist" -object "$build/arealist-view")
for target in "${targets[@]}"; do
  replay="$build/fuzz/fuzz_replay_$target"
  objects+=(-object "$replay")
  IFS=: read -ra folders <<<"$corpus"
  # In batches, each process writing a profile of its own; a replay's test results
  # are not the point here (the ordinary build's tests are), its reach is.
  for folder in "${folders[@]}"; do
    [ -d "$folder/$target" ] && find "$folder/$target" -maxdepth 1 -type f -print0
  done |
    LLVM_PROFILE_FILE="$profiles/$target-%p.profraw" \
      xargs -0 -r -n 500 -P "$jobs" "$replay" --gtest_brief=1 >/dev/null 2>&1 || true
done
"$profdata" merge -sparse -o "$build/coverage.profdata" "$profiles"/*.profraw

# The product code: src/ without the tests, the test doubles and the other host.
ignore='(_test\.cpp|/src/testing/|/src/host/win32/|/fuzz/|/usr/)'
"$llvm_cov" report "${objects[@]:1}" -instr-profile="$build/coverage.profdata" \
  -ignore-filename-regex="$ignore" >"$build/coverage-files.txt"

# Per folder: the report's columns are file, regions, missed, cover, functions,
# missed, executed, lines, missed, cover (and branches when the compiler gives them).
# llvm-cov names the files from their common folder, src/.
awk '
  $1 ~ /\.(cpp|h)$/ {
    path = $1
    folder = path
    sub(/\/[^\/]*$/, "", folder)
    if (folder == path) folder = "."
    print folder, $2, $3, $5, $6, $8, $9
  }' "$build/coverage-files.txt" | sort | awk '
  function pct(total, missed) { return total == 0 ? 0 : 100 * (total - missed) / total }
  function row(name, l, lm, f, fm, r, rm) {
    printf "%-14s %8d %6.1f%% %10d %6.1f%% %9d %6.1f%%\n", name, l, pct(l, lm), f, pct(f, fm), r,
           pct(r, rm)
  }
  $1 != folder {
    if (folder != "") row(folder, l, lm, f, fm, r, rm)
    folder = $1; l = lm = f = fm = r = rm = 0
  }
  {
    r += $2; rm += $3; f += $4; fm += $5; l += $6; lm += $7
    R += $2; RM += $3; F += $4; FM += $5; L += $6; LM += $7
  }
  BEGIN {
    printf "%-14s %8s %7s %10s %7s %9s %7s\n", "folder", "lines", "cover", "functions", "cover",
           "regions", "cover"
  }
  END {
    if (folder != "") row(folder, l, lm, f, fm, r, rm)
    row("all", L, LM, F, FM, R, RM)
  }'
