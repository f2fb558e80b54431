#!/bin/sh
# The Windows .zip that `make package` writes into BUILD-DIR (build-windows-release):
# the files it holds, programs that need no DLL beside them (they import only
# libraries every Windows has), text files with Windows line ends, and its
# arealist.exe, unpacked and run under wine on a copy of the sample board, writing
# the expected display files; its arealist-view.exe shows one.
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
expected="AREALIST.CFG.example README.md arealist-view.exe arealist-view.txt arealist.exe \
arealist.txt copyright "
[ "$held" = "$expected" ] || fail "the .zip holds $held"

# Only the system's own libraries: no libstdc++, libgcc or winpthread DLL is needed.
for program in arealist.exe arealist-view.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$folder/$program" | sed -n 's/^\tDLL Name: //p' |
    tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  [ "$imports" = "kernel32.dll msvcrt.dll " ] || fail "$program imports $imports"
done
for page in arealist.txt arealist-view.txt; do
  grep -q "^NAME$(printf '\r')\$" "$folder/$page" || fail "$page is not the manual page as text"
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
echo "the Windows .zip holds both programs, runs on the sample board and shows its list"
