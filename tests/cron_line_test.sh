#!/bin/sh
# The README's cron line as cron runs it: the line taken from the README as it stands,
# run by /bin/sh -c in cron's environment (PATH=/usr/bin:/bin, no terminal, nothing
# on standard input), against the install the README describes (cmake --install,
# prefix /usr/local, here under a DESTDIR), with the README's /srv/bbs and
# /usr/local standing for the scratch board and the DESTDIR install. What the line
# writes is what cron mails:
#   a sound board    mails nothing, and its display files are written
#   a warned board   mails the check's warnings alone, and its display files are written
#   a failing board  mails the check's error (no display folder), and nothing is run
#
#   cron_line_test.sh BUILD-DIR SOURCE-DIR
set -eu
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}

# The one line of a crontab in the README: an indented line of five schedule fields.
lines=$(grep -E '^    ([0-9*,/-]+ ){5}' "$source/README.md" || true)
[ -n "$lines" ] || fail "the README shows no cron line"
[ "$(printf '%s\n' "$lines" | wc -l)" -eq 1 ] || fail "the README shows more than one cron line"
command=$(printf '%s\n' "$lines" | sed -E 's/^    ([0-9*,/-]+ ){5}//')
case "$command" in
  *%*) fail "the cron line holds a %, which cron takes for a line end" ;;
esac
echo "the cron line runs: $command"

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; }
[ -x "$root/usr/local/bin/arealist" ] || fail "no program in the install's /usr/local/bin"

# The line on the scratch board and the DESTDIR install.
drive="$scratch/bbs"
ran=$(printf '%s' "$command" | sed -e "s|/srv/bbs|$drive|g" -e "s|/usr/local|$root/usr/local|g")

# Runs the line in cron's environment; the mail is what it writes.
cron() {
  (cd "$scratch" && env -i SHELL=/bin/sh PATH=/usr/bin:/bin HOME="$scratch" LOGNAME=root \
    /bin/sh -c "$ran" </dev/null >"$scratch/mail" 2>&1) || true
}

board() {
  rm -rf "$drive"
  mkdir "$drive"
  cp -R "$source/examples/board/." "$drive/"
  mkdir "$drive/WC30/DISP"
}

written_as_expected() {
  for name in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
    cmp -s "$source/tests/expected/sample/$name" "$drive/WC30/DISP/$name" ||
      fail "$1: $name is not the expected one"
  done
}

board
cron
[ ! -s "$scratch/mail" ] || { cat "$scratch/mail"; fail "a sound board mails something"; }
written_as_expected "a sound board"

board
printf 'GROUP=Empty /INCLUDE=999\r\n' >>"$drive/WC30/AREALIST.CFG"
cron
grep -q '^AREALIST.CFG:16: warning: group 7 "Empty" will list no conference$' "$scratch/mail" ||
  { cat "$scratch/mail"; fail "a warned board does not mail the warning"; }
if grep -qv 'warning:' "$scratch/mail"; then
  cat "$scratch/mail"
  fail "a warned board mails more than the warnings"
fi
grep -q 'Empty' "$drive/WC30/DISP/CONFLIST.TXT" || fail "a warned board's lists are not written"

board
rmdir "$drive/WC30/DISP"
cron
grep -q '^AREALIST.CFG:5: error: cannot write C:\\WC30\\DISP\\CONFLIST.BBS .*: no such folder' \
  "$scratch/mail" || { cat "$scratch/mail"; fail "a failing board does not mail the cause"; }
[ ! -e "$drive/WC30/DISP" ] || fail "a failing board was run"
if grep -q 'AREALIST version' "$scratch/mail"; then
  fail "a board the check found failing was run all the same"
fi
echo "passed: the README's cron line mails nothing on a sound board, the warnings or the cause otherwise"
