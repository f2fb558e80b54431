#!/bin/sh
# `make run` without a terminal: examples/run-demo.sh runs the program on the sample
# board under BUILD-DIR/demo, the screen comes as plain lines (no control sequence),
# the run ends with exit status 0, the display files are the expected ones, and the
# last line shows how to look at one with arealist-view.
#
#   demo_test.sh SOURCE-DIR BUILD-DIR   (BUILD-DIR relative to SOURCE-DIR)
set -eu
source=$1
build=$2
cd "$source"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() {
  echo "FAIL: $1"
  cat "$out"
  exit 1
}

status=0
sh examples/run-demo.sh "$build" </dev/null >"$out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "run-demo.sh ended with exit status $status"
if grep -q "$(printf '\033')" "$out"; then
  fail "a control sequence in the output of a run without a terminal"
fi
grep -q 'Output files are complete' "$out" || fail "no completion line"
grep -q 'arealist ended with exit status 0; display files written:' "$out" ||
  fail "no closing line"
# The closing hint names a command that works: the preview of a written list.
hint=$(tail -n 1 "$out" | sed 's/^ *//')
[ "$hint" = "$build/arealist-view $build/demo/WC30/DISP/CONFLIST.BBS" ] ||
  fail "the last line does not show how to look at a list with arealist-view"
$hint </dev/null >/dev/null || fail "the command of the last line does not run: $hint"
for name in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
  grep -q " $name\$" "$out" || fail "$name is not listed"
  cmp -s "tests/expected/sample/$name" "$build/demo/WC30/DISP/$name" ||
    fail "$name is not the expected one"
done
echo "passed: the demo run writes the sample board's display files"
