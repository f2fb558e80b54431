#!/bin/sh
# The layering check on a small tree of its own: each kind of fault is found at its
# line, and what is allowed (a lower layer, a test including anything, an entry point
# naming its host) is not.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/host/posix" "$tree/fileio" "$tree/store" "$tree/input" \
         "$tree/output" "$tree/driver" "$tree/testing"
printf '#include <cstdint>\n' > "$tree/base/ok.h"
printf '#include <unistd.h>\n#ifdef __linux__\n#endif\n#include "base/ok.h"\n' \
  > "$tree/host/posix/ok.cpp"
printf '#include "host/posix/ok.h"\n#include "input/reader.h"\n' > "$tree/driver/main.cpp"
printf '#include "base/ok.h"\n#include "driver/run_state.h"\n' > "$tree/input/up.cpp"
printf '#include "store/record_store.h"\n' > "$tree/fileio/sibling.cpp"
printf '#include "input/config.h"\n' > "$tree/output/sibling.cpp"
printf '#include "testing/fakes.h"\n' > "$tree/store/double.cpp"
printf '#include <fcntl.h>\n#if defined(_WIN32)\n#endif\n' > "$tree/store/host.cpp"
printf '#include "host/posix/ok.h"\n' > "$tree/input/names_host.cpp"
printf '#include "driver/run_state.h"\n#include "testing/fakes.h"\n#include <unistd.h>\n' \
  > "$tree/input/up_test.cpp"
printf '#include "driver/run_state.h"\n' > "$tree/testing/fakes.h"

expected="$tree/fileio/sibling.cpp:1: fileio may not include store/record_store.h
$tree/input/names_host.cpp:1: input may not include host/posix/ok.h
$tree/input/up.cpp:2: input may not include driver/run_state.h
$tree/output/sibling.cpp:1: output may not include input/config.h
$tree/store/double.cpp:1: a product file includes the test double testing/fakes.h
$tree/store/host.cpp:1: a host header outside src/host: fcntl.h
$tree/store/host.cpp:2: a host-specific #if outside src/host"

actual=$(sh "$check" "$tree")
status=$?
if [ "$status" -ne 1 ] || [ "$actual" != "$expected" ]; then
  echo "exit status $status (1 expected); found:"
  echo "$actual"
  echo "expected:"
  echo "$expected"
  exit 1
fi
printf '#include "base/ok.h"\n' > "$tree/clean.h"
rm -f "$tree/fileio/sibling.cpp" "$tree/input/names_host.cpp" "$tree/input/up.cpp" \
      "$tree/output/sibling.cpp" "$tree/store/double.cpp" "$tree/store/host.cpp" "$tree/clean.h"
if ! sh "$check" "$tree"; then
  echo "a tree without faults was refused"
  exit 1
fi
echo "layering check: all cases as expected"
