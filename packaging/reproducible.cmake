# Packages that are the same bytes wherever and whenever they are made from the same
# sources (included by packaging/CMakeLists.txt, before the packages' own settings).
#
# Every time in a package is SOURCE_DATE_EPOCH: the environment's, when set, else the
# time of the source tree's last commit; cpack_settings.cmake sets it for cpack and the
# tools it runs. cpack then runs stage.cmake on each package's staging folder before
# it packs it (times, and modes from the owner's read and execute bits alone, whatever
# the umask of the build was), and repack.cmake on each package it made: cpack (of
# CMake 3.25) puts the entries of a .tar.gz or .zip in the order the file system lists
# them, owned by the user who packs them, and counts a Debian package's installed size
# from what the file system says its folders take, so each package is written again
# from the staging folder.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(AREALIST_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_program(AREALIST_GIT git)
  set(AREALIST_SOURCE_DATE_EPOCH "")
  if(AREALIST_GIT)
    execute_process(COMMAND ${AREALIST_GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE AREALIST_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT AREALIST_SOURCE_DATE_EPOCH)
    string(TIMESTAMP AREALIST_SOURCE_DATE_EPOCH "%s" UTC)
    message(STATUS "Packages: no git history and no SOURCE_DATE_EPOCH, so the packages "
                   "carry today's time; set SOURCE_DATE_EPOCH for reproducible packages")
  endif()
endif()
if(NOT AREALIST_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${AREALIST_SOURCE_DATE_EPOCH}', "
                      "not a number of seconds since 1970")
endif()

find_program(AREALIST_TAR NAMES tar gtar)
find_program(AREALIST_ZIP zip)
find_program(AREALIST_DPKG_DEB dpkg-deb)
find_program(AREALIST_GZIP gzip REQUIRED)

# Read by the scripts that cpack runs (every CPACK_ variable reaches them).
set(CPACK_AREALIST_SOURCE_DATE_EPOCH ${AREALIST_SOURCE_DATE_EPOCH})
set(CPACK_AREALIST_TAR "${AREALIST_TAR}")
set(CPACK_AREALIST_ZIP "${AREALIST_ZIP}")
set(CPACK_AREALIST_DPKG_DEB "${AREALIST_DPKG_DEB}")
set(CPACK_AREALIST_GZIP "${AREALIST_GZIP}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_settings.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/repack.cmake)
