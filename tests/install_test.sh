#!/bin/sh
# `cmake --install` into a fresh prefix P puts the two programs in P/bin, their
# compressed manual pages in P/share/man/man1, the systemd units in
# P/lib/systemd/system and the documentation in P/share/doc/arealist (the README, the
# example configuration, the copyright, the sample board, the example settings of the
# nightly job); the installed program runs (in an empty folder it reports
# AREALIST.CFG not found, exit status 1), and man renders the pages without a warning.
#
#   install_test.sh BUILD-DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
  { cat "$prefix/install.log"; fail "cmake --install failed"; }
for program in arealist arealist-view; do
  [ -x "$prefix/bin/$program" ] || fail "no program $prefix/bin/$program"
done
for page in arealist.1.gz arealist-view.1.gz; do
  [ -f "$prefix/share/man/man1/$page" ] || fail "no manual page share/man/man1/$page"
done
for file in README.md AREALIST.CFG.example copyright examples/board/WC30/AREALIST.CFG \
  examples/board/WC30/MAKEWILD.DAT examples/board/WC30/CONFDESC.DAT examples/board.conf; do
  [ -f "$prefix/share/doc/arealist/$file" ] || fail "no share/doc/arealist/$file"
done
for unit in arealist@.service arealist@.timer; do
  [ -f "$prefix/lib/systemd/system/$unit" ] || fail "no systemd unit lib/systemd/system/$unit"
done
[ ! -e "$prefix/etc" ] || fail "the install writes etc/ under the prefix"
[ ! -e "$prefix/share/doc/arealist/changelog.Debian.gz" ] ||
  fail "the Debian changelog is installed outside the Debian package"

mkdir "$prefix/empty"
status=0
(cd "$prefix/empty" && env -i PATH=/usr/bin:/bin AREALIST_DRIVE_C="$prefix/empty" \
  "$prefix/bin/arealist" >"$prefix/screen.txt" 2>&1 </dev/null) || status=$?
[ "$status" = 1 ] || fail "the installed program ended with exit status $status, expected 1"
grep -q 'ERROR! AREALIST.CFG not found.  Is it in the DOS PATH?' "$prefix/screen.txt" ||
  { cat "$prefix/screen.txt"; fail "the installed program did not report the missing file"; }

if command -v man >/dev/null 2>&1; then
  for page in arealist.1.gz arealist-view.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; fail "man warns about $page"; }
  done
else
  echo "man is not installed: the pages were not rendered"
fi
echo "passed: programs, manual pages and documentation installed under the prefix"
