#!/bin/sh
# Runs arealist-view as a process: exit statuses and messages, and the form it picks
# from standard output (a pipe or a terminal) and NO_COLOR.
# Usage: arealist_view_process_test.sh PROGRAM VERSION
set -u
view=$1
version=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_status() {  # expected status, what, command...
  want=$1
  what=$2
  shift 2
  "$@" >"$dir/out" 2>"$dir/err"
  got=$?
  [ "$got" = "$want" ] || fail "$what: exit status $got, not $want"
}
esc=$(printf '\033')

printf '@0B@Hi \001\r\n' >"$dir/LIST.BBS"
printf 'MZ\000\000' >"$dir/BINARY.BBS"
head -c 1048577 /dev/zero | tr '\000' x >"$dir/BIG.BBS"

expect_status 0 "a display file through a pipe" "$view" "$dir/LIST.BBS"
[ "$(cat "$dir/out")" = "Hi ☺" ] || fail "piped output is not the plain text: $(cat "$dir/out")"

expect_status 1 "a missing file" "$view" "$dir/LIST.BBS" "$dir/GONE.BBS"
[ "$(cat "$dir/err")" = "arealist-view: $dir/GONE.BBS: No such file or directory" ] ||
  fail "message for a missing file: $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "Hi ☺" ] || fail "the readable file is still shown"

expect_status 1 "a binary file" "$view" "$dir/BINARY.BBS"
grep -q "BINARY.BBS: a NUL byte in its first 4 KB" "$dir/err" || fail "binary file: $(cat "$dir/err")"
[ -s "$dir/out" ] && fail "a binary file was dumped"

expect_status 1 "a file over 1 MiB" "$view" --plain "$dir/BIG.BBS"
grep -q "BIG.BBS: larger than 1 MiB" "$dir/err" || fail "large file: $(cat "$dir/err")"

expect_status 1 "a directory" "$view" "$dir"
grep -q ": Is a directory" "$dir/err" || fail "directory: $(cat "$dir/err")"

expect_status 2 "an unknown option" "$view" --colour "$dir/LIST.BBS"
[ "$(wc -l <"$dir/err")" = 1 ] || fail "usage error message is not one line"
expect_status 2 "no file" "$view"
expect_status 2 "--plain with --html" "$view" --plain --html "$dir/LIST.BBS"

expect_status 0 "--version" "$view" --version
[ "$(cat "$dir/out")" = "arealist-view $version" ] || fail "version: $(cat "$dir/out")"
expect_status 0 "--help" "$view" --help
grep -q '^Usage: arealist-view' "$dir/out" || fail "help has no usage line"

expect_status 0 "--html" "$view" --html "$dir/LIST.BBS"
grep -q '<title>LIST.BBS</title>' "$dir/out" || fail "page title"

# On a terminal the text is coloured unless NO_COLOR is set or --plain is given.
if command -v script >/dev/null 2>&1; then
  script -qec "'$view' '$dir/LIST.BBS'" /dev/null >"$dir/tty" 2>&1 </dev/null
  grep -q "${esc}\[0;96;40m" "$dir/tty" || fail "no colour on a terminal"
  NO_COLOR=1 script -qec "'$view' '$dir/LIST.BBS'" /dev/null >"$dir/tty" 2>&1 </dev/null
  grep -q "$esc" "$dir/tty" && fail "colour on a terminal with NO_COLOR set"
  script -qec "'$view' --plain '$dir/LIST.BBS'" /dev/null >"$dir/tty" 2>&1 </dev/null
  grep -q "$esc" "$dir/tty" && fail "colour on a terminal with --plain"
else
  echo "script is not installed: the terminal cases were not run"
fi

# On a stack of 64 KiB (nothing large stands on the stack) each form of a long list is
# the same as on the stack the system gives.
i=0
while [ $i -lt 3000 ]; do
  printf '@0B@ Conference %04d          @0E@- # %03d  @0F@|\r\n' $i $((i % 1000))
  i=$((i + 1))
done >"$dir/LONG.BBS"
for form in --plain --html; do
  "$view" $form "$dir/LONG.BBS" >"$dir/wide" 2>&1
  sh -c 'ulimit -s 64 && exec "$@"' sh "$view" $form "$dir/LONG.BBS" >"$dir/small" 2>&1 ||
    fail "$form on a stack of 64 KiB: exit status $?"
  cmp -s "$dir/wide" "$dir/small" || fail "$form on a stack of 64 KiB differs"
done
if command -v script >/dev/null 2>&1; then
  script -qec "'$view' '$dir/LONG.BBS'" /dev/null >"$dir/wide" 2>&1 </dev/null
  script -qec "sh -c 'ulimit -s 64 && exec \"\$0\" \"\$1\"' '$view' '$dir/LONG.BBS'" /dev/null \
    >"$dir/small" 2>&1 </dev/null
  grep -q "${esc}\[0;96;40m" "$dir/small" || fail "no colour on a terminal on a stack of 64 KiB"
  cmp -s "$dir/wide" "$dir/small" || fail "the terminal form on a stack of 64 KiB differs"
fi

[ "$failures" = 0 ] || exit 1
echo "all cases passed"
