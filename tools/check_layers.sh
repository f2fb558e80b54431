#!/bin/sh
# Checks the layering of the sources below SRC (default: src): every product file
# includes only from its own room and the rooms its layer stands on; nothing outside
# src/host names a host (a host-specific #if, a POSIX or Windows header, or a header
# of host/posix or host/win32, which only the programs' entry points may name); no
# product file includes a test double. Test files (*_test.cpp) and src/testing may
# include anything. Prints each fault as FILE:LINE: reason and exits 1 when there is
# one.
src=${1:-src}

awk '
BEGIN {
  # room: the rooms it may include (besides itself). One line a room, lowest first.
  may["base"]       = ""
  may["host"]       = "base"
  may["host/posix"] = "host base"
  may["host/win32"] = "host base"
  may["fileio"]     = "host base"
  may["store"]      = "host base"
  may["console"]    = "fileio store host base"
  may["input"]      = "fileio store host base"
  may["output"]     = "fileio store host base"
  may["driver"]     = "console input output fileio store host base"
  may["view"]       = "host base"
  hostMacro = "(_WIN32|_WIN64|WIN32|__MINGW32__|__MINGW64__|__linux__|__unix__|__unix|unix|__APPLE__|_POSIX_VERSION|__CYGWIN__)"
  hostHeader = "^(unistd|fcntl|dirent|termios|poll|signal|pwd|grp|windows|winbase|io|direct|conio)\\.h$|^sys/"
  faults = 0
}
function roomOf(path,    parts, n) {
  n = split(path, parts, "/")
  if (n >= 2 && parts[1] == "host" && (parts[2] == "posix" || parts[2] == "win32")) {
    return "host/" parts[2]
  }
  return parts[1]
}
function allowed(from, to,    list, n, i) {
  if (from == to) return 1
  n = split(may[from], list, " ")
  for (i = 1; i <= n; i++) if (list[i] == to) return 1
  return 0
}
function fault(reason) {
  printf "%s:%d: %s\n", FILENAME, FNR, reason
  faults++
}
FNR == 1 {
  path = FILENAME
  sub("^" base "/", "", path)
  room = roomOf(path)
  isTest = path ~ /_test\.cpp$/ || room == "testing"
  isEntry = path == "driver/main.cpp" || path == "view/main.cpp"
  if (!isTest && !(room in may)) fault("room " room " is not in the table of layers")
}
isTest { next }
/^[ \t]*#[ \t]*include[ \t]*"/ {
  target = $0
  sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
  if (target !~ /\//) next
  to = roomOf(target)
  if (to == "testing") { fault("a product file includes the test double " target); next }
  if ((to == "host/posix" || to == "host/win32") && room !~ /^host/ && isEntry) next
  if (!allowed(room, to)) fault(room " may not include " target)
  next
}
/^[ \t]*#[ \t]*include[ \t]*</ && room !~ /^host/ {
  target = $0
  sub(/^[^<]*</, "", target); sub(/>.*$/, "", target)
  if (target ~ hostHeader) fault("a host header outside src/host: " target)
  next
}
/^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)/ && room !~ /^host/ {
  if ($0 ~ hostMacro) fault("a host-specific #if outside src/host")
}
END { exit faults > 0 ? 1 : 0 }
' base="$src" $(find "$src" -name '*.cpp' -o -name '*.h' | sort)
