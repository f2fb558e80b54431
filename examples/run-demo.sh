#!/bin/sh
# Runs the program on the sample board in a scratch folder under the build folder.
set -e
build=${1:-build}
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp -R examples/board/. "$demo/" 2>/dev/null || true
top=$(pwd)
cd "$demo"
status=0
AREALIST_DRIVE_C="$(pwd)" "$top/$build/src/driver/arealist" || status=$?
echo "exit status: $status"
