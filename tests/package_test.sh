#!/bin/sh
# The packages that `make package` writes into BUILD-DIR: the Debian package's control
# fields (dpkg-deb --info), files (dpkg-deb --contents) and configuration file (the
# example settings of the nightly job, /etc/arealist/board.conf), then the package unpacked
# into a scratch folder (dpkg-deb -x): its arealist, run on the copy of the sample
# board that the package carries, writes the expected display files, and its
# arealist-view shows one. The .tar.gz holds the same programs. Both carry the
# licence: the Debian package in its copyright file (machine-readable, the text of
# LICENSE), the .tar.gz as LICENSE too. Every entry of both is owned by root, dated
# SOURCE_DATE_EPOCH (the environment's, else the last commit's) and of mode 755 or
# 644. The packaged programs have no .comment section; where hardening-check is
# installed, it finds each hardening feature in both; where lintian is installed,
# lintian --pedantic finds no error and no warning in the Debian package.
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
for path in bin/arealist bin/arealist-view share/man/man1/arealist.1.gz share/doc/arealist/README.md \
  share/doc/arealist/LICENSE; do
  grep -q "^arealist-${version}-Linux/$path\$" "$scratch/archive" || fail "the archive has no $path"
done

# The licence: the Debian copyright file in the machine-readable format, its MIT
# licence the text of LICENSE; no second copy in the Debian package.
copyright="$scratch/root/$doc/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no paragraph for every file"
[ "$(grep -c '^License: MIT$' "$copyright")" = 2 ] ||
  fail "the copyright file does not give the files' licence as MIT with its text"
holder=$(sed -n 's/^Copyright (c) \(.*\)$/\1/p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not name \"$holder\""
# The text: the lines after the last "License: MIT", unfolded; LICENSE's after its
# copyright line.
awk '/^License: MIT$/ { n = 0; next } { text[++n] = $0 } END { for (i = 1; i <= n; i++) print text[i] }' \
  "$copyright" | sed -e 's/^ \.$//' -e 's/^ //' >"$scratch/licence-text"
tail -n +5 "$source/LICENSE" >"$scratch/licence-expected"
cmp -s "$scratch/licence-expected" "$scratch/licence-text" ||
  { diff "$scratch/licence-expected" "$scratch/licence-text"; fail "the copyright file's MIT text is not that of LICENSE"; }
[ ! -e "$scratch/root/$doc/LICENSE" ] || fail "the Debian package carries the licence twice"
mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked"
cmp -s "$source/LICENSE" "$scratch/unpacked/arealist-${version}-Linux/share/doc/arealist/LICENSE" ||
  fail "the archive's LICENSE is not the sources' one"

# Reproducible form: every entry owned by root, of mode 755 (folders and programs)
# or 644, and dated SOURCE_DATE_EPOCH; outside a checkout and without it, all one time.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
stamp=
[ -z "$epoch" ] || stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
# check_entries WHAT: the listing of tar -tv --full-time (in UTC) on standard input.
check_entries() {
  awk -v what="$1" -v stamp="$stamp" '
    $1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ { print what ": mode " $1 ": " $6; bad = 1 }
    $2 != "root/root" { print what ": owner " $2 ": " $6; bad = 1 }
    { if (stamp == "") stamp = $4 " " $5 }
    $4 " " $5 != stamp { print what ": time " $4 " " $5 ", not " stamp ": " $6; bad = 1 }
    END { exit bad }' || fail "the entries of $1 are not owned by root, dated alike and of the usual modes"
}
dpkg-deb --fsys-tarfile "$deb" | TZ=UTC0 tar -tv --full-time | check_entries "the Debian package's files"
dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC0 tar -tv --full-time | check_entries "the Debian package's control"
TZ=UTC0 tar -tvz --full-time -f "$archive" | check_entries "the archive"
[ -z "$stamp" ] || ! TZ=UTC0 ar tv "$deb" | grep -v " $(date -u -d "@$epoch" '+%b %e %H:%M %Y') " ||
  fail "the Debian package's members are not dated SOURCE_DATE_EPOCH"
# gzip's header: no name (flag 08) and no time.
[ "$(od -An -tx1 -j3 -N5 "$archive" | tr -d ' ')" = 0000000000 ] ||
  fail "the archive's gzip header holds a name or a time"

for program in arealist arealist-view; do
  ! readelf -S --wide "$scratch/root/usr/bin/$program" | grep -q ' \.comment ' ||
    fail "the packaged $program has a .comment section"
done

# hardening-check looks for the marks that each hardening flag leaves. Two of its lines
# cannot be had from every build, and are asked for only where they can:
# - control-flow protection is marked in a program only when every object linked
#   into it is marked, the system's own start files too (Debian 12's are not): it is
#   asked for where a program linked here with -fcf-protection gets the mark;
# - fortified functions are seen only where a checked call remains; a program whose
#   every call the compiler proved safe, or whose buffers' sizes it cannot know, has
#   none ("only unprotected functions found", the tool's own false alarm): of such a
#   program, that every object of the build was compiled with _FORTIFY_SOURCE.
if command -v hardening-check >/dev/null 2>&1; then
  printf 'int main() { return 0; }\n' >"$scratch/probe.cpp"
  cf_marked=no
  if c++ -fcf-protection -o "$scratch/probe" "$scratch/probe.cpp" 2>/dev/null &&
    readelf -n "$scratch/probe" | grep -q 'x86 feature: IBT, SHSTK'; then
    cf_marked=yes
  fi
  commands="$build/compile_commands.json"
  fortified_build=no
  if [ -f "$commands" ] && [ "$(grep -c '"command"' "$commands")" -gt 0 ] &&
    [ "$(grep -c '"command"' "$commands")" = "$(grep -c '"command".*-D_FORTIFY_SOURCE=' "$commands")" ]; then
    fortified_build=yes
  fi
  for program in arealist arealist-view; do
    report=$(hardening-check "$scratch/root/usr/bin/$program" 2>&1) || true
    echo "$report"
    printf '%s\n' "$report" | sed -n 's/^ \([^:]*\): \(no.*\)$/\1|\2/p' >"$scratch/missing"
    while IFS='|' read -r feature result; do
      case "$feature|$result|$cf_marked|$fortified_build" in
        "Control flow integrity|"*"|no|"*)
          echo "  (no program linked here can be marked for control-flow protection: the system's start files are not)" ;;
        "Fortify Source functions|no, only unprotected functions found!|"*"|yes")
          echo "  (every object of the build was compiled with _FORTIFY_SOURCE; no checked call remains in $program)" ;;
        *) fail "hardening-check: $program: $feature: $result" ;;
      esac
    done <"$scratch/missing"
  done
else
  echo "hardening-check (devscripts) is not installed: the programs' hardening was not checked"
fi

if command -v lintian >/dev/null 2>&1; then
  lintian --pedantic --fail-on error,warning "$deb" || fail "lintian --pedantic reports an error or a warning"
else
  echo "lintian is not installed: the package was not checked by it"
fi
echo "passed: the Debian package and the archive hold the programs and the licence, in a reproducible form, and the unpacked arealist writes the sample board's lists"
