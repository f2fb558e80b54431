# The licence and the notices of the Windows package (included by
# packaging/CMakeLists.txt in a Windows build). The programs link the runtime of the
# cross toolchain statically (GCC's libstdc++, libgcc and libssp, MinGW-w64's start
# files, C runtime and winpthreads), and those licences ask for their notices in a
# binary distribution: THIRD-PARTY-NOTICES.txt is made at build time (notices.cmake)
# from the link maps of the two programs, naming every library the linker took a
# part of, the Debian package that installed it and that package's copyright file,
# copied in whole. A missing copyright file fails the build.

set(runtime_notices ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(link_maps)
foreach(program arealist arealist-view)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${program}.map)
  target_link_options(${program} PRIVATE "LINKER:-Map=${map}")
  list(APPEND link_maps ${map})
endforeach()
find_program(AREALIST_DPKG_QUERY dpkg-query)
add_custom_command(OUTPUT ${runtime_notices}
                   COMMAND ${CMAKE_COMMAND} "-DMAPS=${link_maps}" -DOUTPUT=${runtime_notices}
                           -DBUILD_DIR=${PROJECT_BINARY_DIR} -DDPKG_QUERY=${AREALIST_DPKG_QUERY}
                           -DVERSION=${PROJECT_VERSION}
                           -P ${CMAKE_CURRENT_SOURCE_DIR}/notices.cmake
                   DEPENDS arealist arealist-view ${CMAKE_CURRENT_SOURCE_DIR}/notices.cmake
                   VERBATIM)
add_custom_target(arealist_runtime_notices ALL DEPENDS ${runtime_notices})
