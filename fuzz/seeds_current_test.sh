#!/bin/sh
# The seeds kept in the corpus are those that make_seeds writes now:
#   seeds_current_test.sh MAKE-SEEDS CORPUS SCRATCH
set -eu
make_seeds=$1
corpus=$2
scratch=$3
rm -rf "$scratch"
"$make_seeds" "$scratch"
status=0
for seed in "$scratch"/*/seed-*; do
  kept="$corpus/${seed#"$scratch"/}"
  if ! cmp -s "$seed" "$kept"; then
    echo "out of date or missing: $kept (run make_seeds $corpus)"
    status=1
  fi
done
for kept in "$corpus"/*/seed-*; do
  [ -e "$scratch/${kept#"$corpus"/}" ] || { echo "no longer made: $kept"; status=1; }
done
exit $status
