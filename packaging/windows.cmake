# The Windows package (included by packaging/CMakeLists.txt in a Windows build): one
# folder, AREALIST, for an operator to unpack into C:\ (the README's C:\AREALIST):
# arealist.exe and arealist-view.exe, the nightly job's script arealist-nightly.cmd,
# the manual pages as plain text, the README as README.txt, the example AREALIST.CFG,
# the copyright, the licence, the notices of the runtime linked into the programs
# (windows_notices.cmake) and the sample board in sample\WC30. `cpack` packs it as a .zip whose
# one top folder is AREALIST. Every text file in it ends its lines with CR LF, as
# Windows' own tools expect; the sample board's files are DOS files already.

find_program(AREALIST_GROFF groff REQUIRED)
set(windows_folder AREALIST)
set(crlf_folder ${CMAKE_CURRENT_BINARY_DIR}/crlf)
set(text_files)

# The text file `source` as `name` in the package, its lines ended by CR LF.
function(arealist_windows_text source name)
  set(text ${crlf_folder}/${name})
  add_custom_command(OUTPUT ${text}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${crlf_folder}
                     COMMAND sh -c "tr -d '\\r' < \"$0\" | sed 's/$/\\r/' > \"$1\"" ${source}
                             ${text}
                     DEPENDS ${source} VERBATIM)
  set(text_files ${text_files} ${text} PARENT_SCOPE)
endfunction()

set(manual_pages ${PROJECT_SOURCE_DIR}/doc/arealist.1 ${PROJECT_SOURCE_DIR}/src/view/arealist-view.1)
foreach(page IN LISTS manual_pages)
  get_filename_component(name ${page} NAME_WE)
  set(text ${crlf_folder}/${name}.txt)
  # ASCII text without the terminal's bold and underlining (-P-cbou).
  add_custom_command(OUTPUT ${text}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${crlf_folder}
                     COMMAND sh -c "\"$0\" -t -man -Tascii -P-cbou \"$1\" | sed 's/$/\\r/' > \"$2\""
                             ${AREALIST_GROFF} ${page} ${text}
                     DEPENDS ${page} VERBATIM)
  list(APPEND text_files ${text})
endforeach()
arealist_windows_text(${PROJECT_SOURCE_DIR}/README.md README.txt)
arealist_windows_text(${PROJECT_SOURCE_DIR}/doc/AREALIST.CFG.example AREALIST.CFG.example)
arealist_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/copyright copyright.txt)
arealist_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE)
arealist_windows_text(${CMAKE_CURRENT_SOURCE_DIR}/windows/arealist-nightly.cmd arealist-nightly.cmd)
add_custom_target(arealist_windows_texts ALL DEPENDS ${text_files})

install(TARGETS arealist arealist-view RUNTIME DESTINATION ${windows_folder})
install(FILES ${text_files} ${runtime_notices} DESTINATION ${windows_folder})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/board/ DESTINATION ${windows_folder}/sample)

set(CPACK_PACKAGE_NAME arealist)
set(CPACK_PACKAGE_VENDOR "The AREALIST project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "conference lists of a Wildcat 3.x bulletin board")
set(CPACK_PACKAGE_FILE_NAME arealist-${PROJECT_VERSION}-windows-x86_64)
# The .zip's one top folder is AREALIST itself, not one named after the package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
