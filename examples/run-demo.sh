#!/bin/sh
# Runs the program on the sample board: drive C is a scratch folder under the build
# folder, the program starts in C:\WC30 and writes its display files to C:\WC30\DISP.
# It ends by showing how to look at one with arealist-view.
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
echo
echo "To look at a list as a caller sees it (--html for a web page):"
echo "  $build/arealist-view $build/demo/WC30/DISP/CONFLIST.BBS"
exit $status
