#!/bin/sh
# The Windows .zip that `make package` writes into BUILD-DIR (build-windows-release):
# one folder AREALIST with the files the README lists, programs that need no DLL
# beside them (they import only libraries every Windows has), every text file with
# Windows line ends, a usage in Windows' terms, and its arealist.exe, unpacked and
# run under wine on the sample board it carries, writing the expected display files;
# its arealist-view.exe shows one. It carries the licence and the notices of the
# runtime linked into the programs; every entry is dated SOURCE_DATE_EPOCH (the
# environment's, else the last commit's), of mode 755 or 644, with no extra field
# that would hold its packer's user; the programs carry the same time, randomise
# their addresses (high entropy), keep data not executable and carry the stack
# protector's library. Then the README's scheduled task, its command as it stands,
# on the .zip unpacked into wine's C:\ and the sample board in C:\WC30.
#
#   package_zip_test.sh BUILD-DIR [SOURCE-DIR]
set -eu
build=$1
source=$(cd "${2:-.}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $1"
  exit 1
}

version=1.30
name=arealist-${version}-windows-x86_64
zip="$build/$name.zip"
[ -f "$zip" ] || fail "no .zip $zip"
unzip -q "$zip" -d "$scratch" || fail "unzip cannot unpack $zip"
# One folder, AREALIST, which the README has in C:\.
[ "$(cd "$scratch" && ls)" = AREALIST ] || fail "the .zip's top holds $(cd "$scratch" && ls)"
folder="$scratch/AREALIST"
held=$(cd "$folder" && ls | tr '\n' ' ')
expected="AREALIST.CFG.example LICENSE README.txt THIRD-PARTY-NOTICES.txt arealist-nightly.cmd \
arealist-view.exe arealist-view.txt arealist.exe arealist.txt copyright.txt sample "
[ "$held" = "$expected" ] || fail "the .zip holds $held"
for file in $(cd "$source/examples/board" && find . -type f); do
  cmp -s "$source/examples/board/$file" "$folder/sample/$file" || fail "the sample board's $file"
done

# Every text file with Windows line ends: no line feed without its carriage return.
for file in $(cd "$folder" && find . -type f ! -name '*.exe' ! -name '*.DAT'); do
  [ -s "$folder/$file" ] || fail "$file is empty"
  if tr -d '\r' <"$folder/$file" | cmp -s - "$folder/$file"; then
    fail "$file has no CR LF line ends"
  fi
  [ "$(sed -n '/[^\r]$/p;/^$/p' "$folder/$file" | wc -l)" -eq 0 ] ||
    fail "$file has a line without CR LF"
  [ "$(tail -c 2 "$folder/$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "$file does not end with CR LF"
done
tr -d '\r' <"$folder/README.txt" | cmp -s - "$source/README.md" || fail "README.txt is not the README"

# Only the system's own libraries: no libstdc++, libgcc or winpthread DLL is needed
# (advapi32: the stack protector's library takes its guard from the system's random
# numbers; bcrypt: the random source of the names of arealist's new files).
for program in arealist.exe arealist-view.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^\tDLL Name: //p' |
    tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  expected="advapi32.dll kernel32.dll msvcrt.dll "
  if [ "$program" = arealist.exe ]; then
    expected="advapi32.dll bcrypt.dll kernel32.dll msvcrt.dll "
  fi
  [ "$imports" = "$expected" ] || fail "$program imports $imports, not $expected"
done
for page in arealist.txt arealist-view.txt; do
  grep -q "^NAME$(printf '\r')\$" "$folder/$page" || fail "$page is not the manual page as text"
done

# The licence, and the notices that the statically linked runtime asks for: GCC's
# runtime library exception (libstdc++, libgcc, libssp) and winpthreads' licence, in
# the copyright files of the packages named.
tr -d '\r' <"$folder/LICENSE" | cmp -s - "$source/LICENSE" ||
  fail "the .zip's LICENSE is not the sources' one"
notices="$folder/THIRD-PARTY-NOTICES.txt"
grep -q "^Third-party notices of AREALIST $version for Windows$(printf '\r')\$" "$notices" ||
  fail "THIRD-PARTY-NOTICES.txt has no title with Windows line ends"
! tr -d '\r' <"$notices" | cmp -s - "$notices" || fail "THIRD-PARTY-NOTICES.txt has Unix line ends"
for text in 'GCC RUNTIME LIBRARY EXCEPTION' 'mingw-w64-libraries/winpthreads' 'libstdc++.a' \
  '^/usr/share/doc/[^/]*/copyright'; do
  tr -d '\r' <"$notices" | grep -q "$text" || fail "THIRD-PARTY-NOTICES.txt does not hold $text"
done

# Reproducible form: every entry dated SOURCE_DATE_EPOCH (a .zip keeps even seconds),
# or all one time outside a checkout; modes 755 or 644; no extra fields.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
stamp=
[ -z "$epoch" ] || stamp=$(date -u -d "@$(((epoch + 1) / 2 * 2))" '+%Y%m%d.%H%M%S')
unzip -Z -T "$zip" | sed '1,2d;$d' | awk -v stamp="$stamp" '
  $1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ { print "mode " $1 ": " $8; bad = 1 }
  $5 !~ /-$/ { print "extra fields: " $8; bad = 1 }
  { if (stamp == "") stamp = $7 }
  $7 != stamp { print "time " $7 ", not " stamp ": " $8; bad = 1 }
  END { exit bad }' || fail "the entries of the .zip are not dated alike, of the usual modes, without extra fields"

for program in arealist.exe arealist-view.exe; do
  header=$(TZ=UTC0 x86_64-w64-mingw32-objdump -p "$folder/$program")
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    printf '%s\n' "$header" | grep -q "^[[:space:]]*$flag\$" || fail "$program is not marked $flag"
  done
  if [ -n "$epoch" ]; then
    printf '%s\n' "$header" | grep -q "^Time/Date[[:space:]]*$(date -u -d "@$epoch" '+%a %b %e %H:%M:%S %Y')\$" ||
      fail "$program is not dated SOURCE_DATE_EPOCH"
  fi
  grep -q 'stack smashing detected' "$folder/$program" || fail "$program has no stack protector"
done

runner="$source/cmake/wine-run.sh"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine) || fail "wine is not installed"
prefix="$(cd "$build" && pwd)/wine-prefix"
[ "$(sh "$runner" "$wine" "$prefix" "$folder/arealist.exe" --version | tr -d '\r')" = \
  "arealist $version" ] || fail "the unpacked arealist.exe --version"
# The usage speaks Windows.
sh "$runner" "$wine" "$prefix" "$folder/arealist.exe" --help | tr -d '\r' >"$scratch/help.txt"
for words in 'arealist -C C:\WC30 --check' 'AREALIST_DRIVE_C=D:\BBS' \
  'The manual: arealist.txt, beside the program.'; do
  grep -qF "$words" "$scratch/help.txt" || { cat "$scratch/help.txt"; fail "--help has no $words"; }
done
! grep -q -e '/srv/bbs' -e 'man arealist' "$scratch/help.txt" || fail "--help speaks of POSIX"

# The sample board as the README has it tried: its drive C the folder sample.
board="$folder/sample/WC30"
mkdir "$board/DISP"
status=0
(cd "$board" && AREALIST_DRIVE_C="Z:$(printf '%s' "$folder/sample" | tr / '\\')" \
  sh "$runner" "$wine" "$prefix" "$folder/arealist.exe" >"$scratch/screen.txt") || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/screen.txt"; fail "the unpacked arealist.exe: status $status"; }
for file in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
  cmp -s "$board/DISP/$file" "$source/tests/expected/sample/$file" ||
    fail "the unpacked arealist.exe wrote another $file"
done
sh "$runner" "$wine" "$prefix" "$folder/arealist-view.exe" "$board/DISP/CONFLIST.TXT" \
  >"$scratch/view.txt" || fail "the unpacked arealist-view.exe cannot show CONFLIST.TXT"
grep -q 'Harbour Lights BBS' "$scratch/view.txt" || fail "arealist-view.exe shows no board name"

# The README's scheduled task, its command as it stands: the .zip unpacked into C:\
# (wine's drive_c), the sample board in C:\WC30 with its display folder, then
# without it. A sound night leaves an empty log; a failing one the cause, exit 1.
task=$(sed -n 's/^    schtasks .* \/TR "\(.*\)"$/\1/p' "$source/README.md")
[ -n "$task" ] || fail "the README shows no scheduled task"
grep -q '^    schtasks .* /RU [^ ]' "$source/README.md" || fail "the scheduled task names no account"
printf 'the scheduled task runs: %s\n' "$task"
drive_c="$prefix/drive_c"
[ ! -e "$drive_c/AREALIST" ] && [ ! -e "$drive_c/WC30" ] ||
  fail "wine's C:\\ already holds AREALIST or WC30"
trap 'rm -rf "$scratch" "$drive_c/AREALIST" "$drive_c/WC30"' EXIT
unzip -q "$zip" -d "$drive_c"
cp -R "$source/examples/board/WC30" "$drive_c/WC30"
mkdir "$drive_c/WC30/DISP"
status=0
sh "$runner" "$wine" "$prefix" cmd /c "$task" >"$scratch/task.txt" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/task.txt" "$drive_c/WC30/arealist.log"; fail "a sound night: status $status"; }
[ -f "$drive_c/WC30/arealist.log" ] && [ ! -s "$drive_c/WC30/arealist.log" ] ||
  { cat "$drive_c/WC30/arealist.log"; fail "a sound night's log is not empty"; }
for file in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
  cmp -s "$drive_c/WC30/DISP/$file" "$source/tests/expected/sample/$file" ||
    fail "the scheduled task wrote another $file"
done
rm -r "$drive_c/WC30/DISP"
status=0
sh "$runner" "$wine" "$prefix" cmd /c "$task" >"$scratch/task.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || { cat "$drive_c/WC30/arealist.log"; fail "a failing night: status $status"; }
grep -q 'error: cannot write C:\\WC30\\DISP\\CONFLIST.BBS: no such folder' \
  "$drive_c/WC30/arealist.log" || { cat "$drive_c/WC30/arealist.log"; fail "a failing night's log"; }
echo "the Windows .zip holds the programs, the nightly job and the sample board, the licence and the notices, in a reproducible form, runs on it, and its scheduled task logs only failures"
