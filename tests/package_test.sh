#!/bin/sh
# The packages that `make package` writes into BUILD-DIR: the Debian package's control
# fields (dpkg-deb --info), files (dpkg-deb --contents) and configuration file (the
# example settings of the nightly job, /etc/arealist/board.conf), then the package unpacked
# into a scratch folder (dpkg-deb -x): its arealist, run on the copy of the sample
# board that the package carries, writes the expected display files, and its
# arealist-view shows one. The .tar.gz holds the same programs. Where lintian is
# installed, it finds no error in the Debian package.
#
#   package_test.sh BUILD-DIR [SOURCE-DIR]
set -eu
build=$1
source=${2:-.}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}

version=1.30
arch=$(dpkg --print-architecture)
deb="$build/arealist_${version}-1_${arch}.deb"
archive="$build/arealist-${version}-Linux.tar.gz"
[ -f "$deb" ] || fail "no Debian package $deb"
[ -f "$archive" ] || fail "no archive $archive"

dpkg-deb --info "$deb" >"$scratch/info" || fail "dpkg-deb --info cannot read $deb"
for field in "Package: arealist" "Version: ${version}-1" "Architecture: $arch" "Section: comm"; do
  grep -q "^ $field\$" "$scratch/info" || { cat "$scratch/info"; fail "no control field \"$field\""; }
done
grep -Eq '^ Maintainer: .+ <.+@.+>$' "$scratch/info" || fail "no maintainer with a mail address"
grep -Eq '^ Depends: .*libc6 .*libstdc\+\+6' "$scratch/info" ||
  { cat "$scratch/info"; fail "the run-time dependencies are not computed from the programs"; }
grep -Eq '^ Description: .+' "$scratch/info" || fail "no description"
grep -q '^  AREALIST reads' "$scratch/info" || fail "no long description"

dpkg-deb --contents "$deb" >"$scratch/contents" || fail "dpkg-deb --contents cannot read $deb"
doc=./usr/share/doc/arealist
for path in ./usr/bin/arealist ./usr/bin/arealist-view ./usr/share/man/man1/arealist.1.gz \
  ./usr/share/man/man1/arealist-view.1.gz $doc/README.md $doc/AREALIST.CFG.example \
  $doc/copyright $doc/changelog.Debian.gz $doc/examples/board/WC30/AREALIST.CFG \
  $doc/examples/board/WC30/MAKEWILD.DAT $doc/examples/board/WC30/CONFDESC.DAT \
  $doc/examples/board.conf ./usr/lib/systemd/system/arealist@.service \
  ./usr/lib/systemd/system/arealist@.timer ./etc/arealist/board.conf; do
  grep -q " $path\$" "$scratch/contents" || { cat "$scratch/contents"; fail "the package has no $path"; }
done
outside=$(awk '{print $6}' "$scratch/contents" |
  grep -v -e '^\./$' -e '^\./usr/' -e '^\./etc/$' -e '^\./etc/arealist/$' \
    -e '^\./etc/arealist/board\.conf$' || true)
[ -z "$outside" ] || fail "files outside /usr and /etc/arealist/board.conf: $outside"
# The example settings of the nightly job are the package's configuration file, kept
# as the operator changes it.
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles >"$scratch/conffiles" ||
  fail "the package has no conffiles"
[ "$(cat "$scratch/conffiles")" = /etc/arealist/board.conf ] ||
  fail "the package's configuration files are $(cat "$scratch/conffiles")"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/arealist$' "$scratch/contents" ||
  fail "usr/bin/arealist is not an executable of root's"

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x cannot unpack $deb"
program="$scratch/root/usr/bin/arealist"
[ "$("$program" --version)" = "arealist $version" ] || fail "the unpacked arealist --version"

drive="$scratch/drive"
mkdir "$drive"
cp -R "$scratch/root/$doc/examples/board/." "$drive/"
mkdir "$drive/WC30/DISP"
status=0
(cd "$drive/WC30" && env -i PATH=/usr/bin:/bin AREALIST_DRIVE_C="$drive" "$program" \
  </dev/null >"$scratch/screen.txt" 2>"$scratch/errors.txt") || status=$?
[ "$status" = 0 ] || { cat "$scratch/screen.txt" "$scratch/errors.txt"; fail "the unpacked run ended with exit status $status"; }
[ ! -s "$scratch/errors.txt" ] || { cat "$scratch/errors.txt"; fail "the unpacked run wrote to standard error"; }
cmp -s "$source/tests/expected/sample/screen.txt" "$scratch/screen.txt" ||
  { cat "$scratch/screen.txt"; fail "the unpacked run's screen is not the expected one"; }
for name in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
  cmp -s "$source/tests/expected/sample/$name" "$drive/WC30/DISP/$name" ||
    fail "the unpacked run's $name is not the expected one"
done
"$scratch/root/usr/bin/arealist-view" --plain "$drive/WC30/DISP/CONFLIST.BBS" >"$scratch/view.txt" ||
  fail "the unpacked arealist-view cannot show CONFLIST.BBS"
grep -q 'Local Conferences' "$scratch/view.txt" || fail "arealist-view does not show the list"

if command -v man >/dev/null 2>&1; then
  for page in arealist.1.gz arealist-view.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$scratch/root/usr/share/man/man1/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$warnings"; fail "man warns about the packed $page"; }
  done
fi

tar -tzf "$archive" >"$scratch/archive" || fail "tar cannot read $archive"
for path in bin/arealist bin/arealist-view share/man/man1/arealist.1.gz share/doc/arealist/README.md; do
  grep -q "^arealist-${version}-Linux/$path\$" "$scratch/archive" || fail "the archive has no $path"
done

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb" || fail "lintian reports an error"
else
  echo "lintian is not installed: the package was not checked by it"
fi
echo "passed: the Debian package and the archive hold the programs, and the unpacked arealist writes the sample board's lists"
