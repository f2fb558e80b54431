# The flags of a distribution's package build, for the release presets (included by the
# top CMakeLists.txt before any target is made).
#
# AREALIST_HARDENING: on Linux, the flags that Debian's dpkg-buildflags gives with
# hardening=+all when it is installed, together with the same set written out here for
# a system without it (the fortified functions of _FORTIFY_SOURCE=2, the stack
# protector, stack clash protection, control-flow protection on x86-64, a position
# independent executable, read-only relocations and immediate binding); dpkg-buildflags'
# own flags come first, so that a newer dpkg's choice (_FORTIFY_SOURCE=3, say) holds.
# For Windows, what MinGW-w64 offers of the same: the stack protector with its library,
# and address space randomisation (high entropy) and a non-executable data section.
# AREALIST_REPRODUCIBLE: the source and build folders' paths kept out of the objects.
#
# Optimisation and debug information stay the build type's; warnings that
# dpkg-buildflags makes errors (-Werror=format-security) stay warnings unless
# AREALIST_WERROR is on, like every other warning. A flag that the compiler or the
# linker refuses is left out with a message.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# The flags of ARGN that the compiler (KIND COMPILE) or the linker (KIND LINK) accepts,
# in OUT.
function(arealist_accepted_flags out kind)
  set(accepted)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "arealist_${kind}_accepts${flag}" result)
    if(kind STREQUAL "COMPILE")
      check_cxx_compiler_flag("${flag}" ${result})
    else()
      check_linker_flag(CXX "${flag}" ${result})
    endif()
    if(${result})
      list(APPEND accepted "${flag}")
    else()
      message(STATUS "Hardening: ${flag} is refused; left out")
    endif()
  endforeach()
  set(${out} "${accepted}" PARENT_SCOPE)
endfunction()

# One of dpkg-buildflags' variables (CPPFLAGS, CXXFLAGS, LDFLAGS) with hardening=+all,
# as a list, in OUT; empty without dpkg-buildflags.
function(arealist_dpkg_buildflags out variable)
  set(flags)
  if(AREALIST_DPKG_BUILDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${AREALIST_DPKG_BUILDFLAGS} --get ${variable}
                    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      separate_arguments(flags UNIX_COMMAND "${text}")
    endif()
  endif()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# FLAGS without what the build type or this file decides: optimisation, debug
# information, path maps; -Werror=NAME made -WNAME unless warnings are errors.
function(arealist_hardening_only out)
  set(kept)
  foreach(flag IN LISTS ARGN)
    if(flag MATCHES "^-(O|g)" OR flag MATCHES "^-f(file|debug|macro)-prefix-map=")
      continue()
    endif()
    if(NOT AREALIST_WERROR AND flag MATCHES "^-Werror=(.+)$")
      set(flag "-W${CMAKE_MATCH_1}")
    endif()
    list(APPEND kept "${flag}")
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# Appends to the list LIST_NAME each flag of ARGN whose option (the part before "=")
# is not in it yet.
function(arealist_add_missing list_name)
  set(flags ${${list_name}})
  foreach(flag IN LISTS ARGN)
    string(REGEX REPLACE "=.*" "" option "${flag}")
    set(present FALSE)
    foreach(existing IN LISTS flags)
      string(REGEX REPLACE "=.*" "" existing_option "${existing}")
      if(existing_option STREQUAL option)
        set(present TRUE)
      endif()
    endforeach()
    if(NOT present)
      list(APPEND flags "${flag}")
    endif()
  endforeach()
  set(${list_name} "${flags}" PARENT_SCOPE)
endfunction()

if(AREALIST_HARDENING AND WIN32)
  # -fstack-protector-strong at the link pulls in libssp, statically like the rest.
  arealist_accepted_flags(compile_flags COMPILE -fstack-protector-strong)
  arealist_accepted_flags(link_flags LINK -fstack-protector-strong -Wl,--dynamicbase
                          -Wl,--nxcompat -Wl,--high-entropy-va)
  add_compile_options(${compile_flags})
  add_link_options(${link_flags})
  list(JOIN compile_flags " " shown_compile_flags)
  list(JOIN link_flags " " shown_link_flags)
  message(STATUS "Hardening (MinGW-w64): compile ${shown_compile_flags}, link ${shown_link_flags}")
elseif(AREALIST_HARDENING)
  find_program(AREALIST_DPKG_BUILDFLAGS dpkg-buildflags)
  arealist_dpkg_buildflags(preprocessor_flags CPPFLAGS)
  arealist_dpkg_buildflags(compiler_flags CXXFLAGS)
  arealist_dpkg_buildflags(linker_flags LDFLAGS)
  if(preprocessor_flags OR compiler_flags OR linker_flags)
    set(origin "dpkg-buildflags with hardening=+all, and the project's set")
  else()
    set(origin "the project's set; no dpkg-buildflags")
  endif()
  set(compile_flags ${preprocessor_flags} ${compiler_flags})
  arealist_hardening_only(compile_flags ${compile_flags})
  arealist_hardening_only(linker_flags ${linker_flags})

  arealist_add_missing(compile_flags -D_FORTIFY_SOURCE=2 -fstack-protector-strong
                       -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    arealist_add_missing(compile_flags -fcf-protection)
  endif()
  arealist_add_missing(linker_flags -Wl,-z,relro -Wl,-z,now)

  # The fortified functions need optimisation: none in a Debug build.
  set(fortify_flags ${compile_flags})
  list(FILTER fortify_flags INCLUDE REGEX "^-D_FORTIFY_SOURCE=")
  list(FILTER compile_flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE=")
  arealist_accepted_flags(compile_flags COMPILE ${compile_flags})
  arealist_accepted_flags(linker_flags LINK ${linker_flags})
  add_compile_options(${compile_flags})
  foreach(flag IN LISTS fortify_flags)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flag}>")
  endforeach()
  add_link_options(${linker_flags})

  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  list(JOIN compile_flags " " shown_compile_flags)
  list(JOIN linker_flags " " shown_link_flags)
  message(STATUS "Hardening (${origin}): compile ${fortify_flags} ${shown_compile_flags}, "
                 "link ${shown_link_flags}, position independent")
endif()

if(AREALIST_REPRODUCIBLE)
  # The build folder may lie inside the source folder: its map comes last, and GCC
  # and clang take the last map that matches.
  arealist_accepted_flags(map_flags COMPILE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=./"
                          "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=./build/")
  add_compile_options(${map_flags})
endif()
