# Writes THIRD-PARTY-NOTICES.txt of the Windows package (see windows_notices.cmake):
#
#   cmake -DMAPS=a.map;b.map -DOUTPUT=FILE -DBUILD_DIR=DIR -DDPKG_QUERY=dpkg-query
#         -DVERSION=1.30 -P notices.cmake
#
# The linker's maps name each archive it took a member of and each object it loaded;
# those outside the build folder are the toolchain's. dpkg-query names the package
# that installed each, and the package's copyright file (/usr/share/doc/PACKAGE/
# copyright) is copied in; packages that share one file (through a link of their
# documentation folders) share its copy. Lines end with CR LF, as Windows' own tools
# expect. Fails, writing nothing, when a library's package or copyright file cannot
# be found.

function(fail message)
  message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt: ${message}; the Windows package is not "
                      "made without the notices of the libraries linked into it")
endfunction()

# The toolchain's files that the linker took into the programs.
# An archive member is named at the start of a line, PATH.a(MEMBER.o), in the map's
# first part; an object on a line "LOAD PATH.o".
set(linked)
foreach(map IN LISTS MAPS)
  file(READ "${map}" content)
  string(REGEX MATCHALL "\n/[^\n (]+\\.a\\(" archives "${content}")
  string(REGEX MATCHALL "LOAD /[^\n ]+\\.o\n" objects "${content}")
  foreach(match IN LISTS archives objects)
    string(REGEX REPLACE "^(\nLOAD |\n|LOAD )" "" path "${match}")
    string(REGEX REPLACE "(\\(|\n)$" "" path "${path}")
    get_filename_component(path "${path}" REALPATH)
    string(FIND "${path}" "${BUILD_DIR}/" in_build)
    if(NOT in_build EQUAL 0)
      list(APPEND linked "${path}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES linked)
list(SORT linked)
if(NOT linked)
  fail("the link maps (${MAPS}) name no library of the toolchain")
endif()
if(NOT DPKG_QUERY)
  fail("dpkg-query, which names the package of each library, is not installed")
endif()

# PACKAGE: PATH for each file.
execute_process(COMMAND "${DPKG_QUERY}" --search ${linked} OUTPUT_VARIABLE owners
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  fail("dpkg-query cannot name the package of every library: ${errors}")
endif()
string(REPLACE "\n" ";" owners "${owners}")
set(packages)
foreach(owner IN LISTS owners)
  if(owner MATCHES "^diversion " OR NOT owner MATCHES "^([^/]+): (/.+)$")
    continue()
  endif()
  get_filename_component(library "${CMAKE_MATCH_2}" NAME)
  # "PACKAGE[:ARCH], ...": a file that more than one package installed.
  string(REPLACE ", " ";" owning "${CMAKE_MATCH_1}")
  foreach(package IN LISTS owning)
    string(REGEX REPLACE ":.*" "" package "${package}")
    list(APPEND packages ${package})
    list(APPEND libraries_of_${package} ${library})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)

# The copyright files, each once, with the packages that it covers.
set(notice_files)
set(listing "")
foreach(package IN LISTS packages)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS "${copyright}")
    fail("${copyright}, the copyright file of ${package}, is missing")
  endif()
  execute_process(COMMAND "${DPKG_QUERY}" --show --showformat=\${Version} ${package}
                  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(REMOVE_DUPLICATES libraries_of_${package})
  list(SORT libraries_of_${package})
  list(JOIN libraries_of_${package} ", " libraries)
  string(APPEND listing "  ${package} ${version}: ${libraries}\n")
  get_filename_component(real "${copyright}" REALPATH)
  list(APPEND notice_files "${real}")
  list(APPEND packages_of_${real} ${package})
endforeach()
list(REMOVE_DUPLICATES notice_files)

set(rule "================================================================================")
set(text "Third-party notices of AREALIST ${VERSION} for Windows

arealist.exe and arealist-view.exe contain parts of the following libraries of the
cross toolchain that built them, linked in statically (package, version: the files
the parts came from):

${listing}
Their licences and notices follow, copied from the copyright files that those
packages installed on the build machine.
")
foreach(notice IN LISTS notice_files)
  set(names)
  foreach(package IN LISTS packages_of_${notice})
    list(APPEND names "/usr/share/doc/${package}/copyright")
  endforeach()
  list(JOIN names "\n" names)
  file(READ "${notice}" content)
  string(APPEND text "\n${rule}\n${names}\n${rule}\n\n${content}")
endforeach()
string(REGEX REPLACE "\r?\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
