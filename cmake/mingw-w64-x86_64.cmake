# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically (libgcc, libstdc++, winpthread), so an .exe needs
# no DLL beside it; packaging/windows_notices.cmake gives the notices that their
# licences ask for. Tests run under wine through wine-run.sh, with a wine prefix of the
# build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The posix threading variant: std::thread and std::mutex come from winpthread.
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_triplet}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${mingw_triplet}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# --no-insert-timestamp: no link time in the PE header, so that the same sources link
# to the same bytes (the strip of cpack then dates it SOURCE_DATE_EPOCH).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# The loader of 64-bit programs; Debian keeps it out of PATH.
find_program(AREALIST_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT AREALIST_WINE)
  find_program(AREALIST_WINE NAMES wine64 wine)
endif()
if(AREALIST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${AREALIST_WINE} ${CMAKE_BINARY_DIR}/wine-prefix)
  # For tests that need a console: wine's console on a pseudo-terminal.
  set(AREALIST_CONSOLE_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --console ${AREALIST_WINE} ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
