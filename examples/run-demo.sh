#!/bin/sh
# Runs the program on the sample board: drive C is a scratch folder under the build
# folder, the program starts in C:\WC30 and writes its display files to C:\WC30\DISP.
set -e
build=${1:-build}
top=$(pwd)
demo="$top/$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp -R examples/board/. "$demo/"
mkdir -p "$demo/WC30/DISP"
status=0
(cd "$demo/WC30" && AREALIST_DRIVE_C="$demo" "$top/$build/arealist") || status=$?
echo
echo "arealist ended with exit status $status; display files written:"
ls -l "$demo/WC30/DISP"
exit $status
