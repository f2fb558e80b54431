#!/bin/sh
# The Windows .zip that `make package` writes into BUILD-DIR (build-windows-release):
# the files it holds, programs that need no DLL beside them (they import only
# libraries every Windows has), text files with Windows line ends, and its
# arealist.exe, unpacked and run under wine on a copy of the sample board, writing
# the expected display files; its arealist-view.exe shows one. It carries the licence
# and the notices of the runtime linked into the programs; every entry is dated
# SOURCE_DATE_EPOCH (the environment's, else the last commit's), of mode 755 or 644,
# with no extra field that would hold its packer's user; the programs carry the same
# time, randomise their addresses (high entropy), keep data not executable and carry
# the stack protector's library.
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
folder="$scratch/$name"
held=$(cd "$folder" && ls | tr '\n' ' ')
expected="AREALIST.CFG.example LICENSE README.md THIRD-PARTY-NOTICES.txt arealist-view.exe \
arealist-view.txt arealist.exe arealist.txt copyright "
[ "$held" = "$expected" ] || fail "the .zip holds $held"

# Only the system's own libraries: no libstdc++, libgcc or winpthread DLL is needed
# (advapi32: the stack protector's library takes its guard from the system's random
# numbers).
for program in arealist.exe arealist-view.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^\tDLL Name: //p' |
    tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  [ "$imports" = "advapi32.dll kernel32.dll msvcrt.dll " ] || fail "$program imports $imports"
done
for page in arealist.txt arealist-view.txt; do
  grep -q "^NAME$(printf '\r')\$" "$folder/$page" || fail "$page is not the manual page as text"
done

# The licence, and the notices that the statically linked runtime asks for: GCC's
# runtime library exception (libstdc++, libgcc, libssp) and winpthreads' licence, in
# the copyright files of the packages named.
cmp -s "$source/LICENSE" "$folder/LICENSE" || fail "the .zip's LICENSE is not the sources' one"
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

drive="$scratch/drive"
mkdir "$drive"
cp -R "$source/examples/board/." "$drive/"
mkdir "$drive/WC30/DISP"
status=0
(cd "$drive/WC30" && AREALIST_DRIVE_C="Z:$(printf '%s' "$drive" | tr / '\\')" \
  sh "$runner" "$wine" "$prefix" "$folder/arealist.exe" >"$scratch/screen.txt") || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/screen.txt"; fail "the unpacked arealist.exe: status $status"; }
for file in CONFLIST.BBS CONFLIST.TXT CONFLIST.RIP ECHOLIST.BBS; do
  cmp -s "$drive/WC30/DISP/$file" "$source/tests/expected/sample/$file" ||
    fail "the unpacked arealist.exe wrote another $file"
done
sh "$runner" "$wine" "$prefix" "$folder/arealist-view.exe" "$drive/WC30/DISP/CONFLIST.TXT" \
  >"$scratch/view.txt" || fail "the unpacked arealist-view.exe cannot show CONFLIST.TXT"
grep -q 'Harbour Lights BBS' "$scratch/view.txt" || fail "arealist-view.exe shows no board name"
echo "the Windows .zip holds both programs, the licence and the notices, in a reproducible form, runs on the sample board and shows its list"
