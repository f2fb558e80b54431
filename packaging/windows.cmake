# The Windows package (included by packaging/CMakeLists.txt in a Windows build): one
# folder for an operator to put where the programs are to stay, holding arealist.exe
# and arealist-view.exe, the manual pages as plain text, the README, the example
# AREALIST.CFG and the copyright. `cpack` packs it as a .zip. Text files that are made
# here end their lines with CR LF, as Windows' own tools expect.

find_program(AREALIST_GROFF groff REQUIRED)
set(manual_pages ${PROJECT_SOURCE_DIR}/doc/arealist.1 ${PROJECT_SOURCE_DIR}/src/view/arealist-view.1)
set(text_pages)
foreach(page IN LISTS manual_pages)
  get_filename_component(name ${page} NAME_WE)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${name}.txt)
  # ASCII text without the terminal's bold and underlining (-P-cbou).
  add_custom_command(OUTPUT ${text}
                     COMMAND sh -c "\"$0\" -t -man -Tascii -P-cbou \"$1\" | sed 's/$/\\r/' > \"$2\""
                             ${AREALIST_GROFF} ${page} ${text}
                     DEPENDS ${page} VERBATIM)
  list(APPEND text_pages ${text})
endforeach()
add_custom_target(arealist_manual_pages ALL DEPENDS ${text_pages})

install(TARGETS arealist arealist-view RUNTIME DESTINATION .)
install(FILES ${text_pages} ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/doc/AREALIST.CFG.example copyright
        DESTINATION .)

set(CPACK_PACKAGE_NAME arealist)
set(CPACK_PACKAGE_VENDOR "The AREALIST project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "conference lists of a Wildcat 3.x bulletin board")
set(CPACK_PACKAGE_FILE_NAME arealist-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
