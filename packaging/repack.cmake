# Run by cpack (CPACK_POST_BUILD_SCRIPTS) after it made a package, which is then written
# again from the staging folder, its entries in name order, owned by root, dated
# SOURCE_DATE_EPOCH (see reproducible.cmake):
#
#   .deb     by dpkg-deb, from the control file that cpack wrote, with an Installed-Size
#            counted as dpkg-gencontrol counts it (each file's size in KiB, rounded up,
#            and 1 for each folder; cpack adds up the sizes that the file system gives
#            its folders, which differ between file systems), and md5sums in name order;
#   .tar.gz  by GNU tar, and gzip without a name or time;
#   .zip     by Info-ZIP's zip, without the extra fields that would hold the packer's
#            user and group.

set(top "${CPACK_TOPLEVEL_DIRECTORY}")
set(folder "${CPACK_PACKAGE_FILE_NAME}")
set(ENV{LC_ALL} C)
# A .zip keeps the local time of day; UTC makes it the same everywhere.
set(ENV{TZ} UTC0)

# Installed-Size, in KiB, of the files and folders under FOLDER, in OUT.
function(installed_size out folder)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${folder}/*")
  set(kib 0)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" OR IS_SYMLINK "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

# The Debian package PACKAGE again, from the staging folder STAGING (the package's
# files under usr/, and cpack's own control file).
function(rebuild_deb package staging)
  if(NOT CPACK_AREALIST_DPKG_DEB)
    message(FATAL_ERROR "writing ${package} needs dpkg-deb")
  endif()
  set(tree "${top}/dpkg-deb-tree")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}/DEBIAN")
  execute_process(COMMAND cp -a "${staging}/usr" "${tree}/" COMMAND_ERROR_IS_FATAL ANY)
  # The package's configuration files, under etc/, are named in its conffiles, which
  # dpkg checks by their own sums: md5sums lists the files under usr/ alone.
  if(EXISTS "${staging}/etc")
    execute_process(COMMAND cp -a "${staging}/etc" "${tree}/" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(EXISTS "${staging}/conffiles")
    file(COPY "${staging}/conffiles" DESTINATION "${tree}/DEBIAN")
  endif()

  installed_size(kib "${tree}/usr")
  if(EXISTS "${tree}/etc")
    installed_size(etc_kib "${tree}/etc")
    math(EXPR kib "${kib} + ${etc_kib}")
  endif()
  file(READ "${staging}/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+\n" "" control "${control}")
  string(STRIP "${control}" control)
  file(WRITE "${tree}/DEBIAN/control" "${control}\nInstalled-Size: ${kib}\n")

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    file(MD5 "${tree}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  execute_process(COMMAND chmod -R u+rw,go=u-w "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(REMOVE "${package}")
  execute_process(COMMAND "${CPACK_AREALIST_DPKG_DEB}" --root-owner-group -Zgzip -z9
                          --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endfunction()

# An archive's entries: the package's own top folder, or without it
# (CPACK_INCLUDE_TOPLEVEL_DIRECTORY off) what that folder holds.
set(entries_folder "${top}")
set(entries "${folder}")
if(DEFINED CPACK_INCLUDE_TOPLEVEL_DIRECTORY AND NOT CPACK_INCLUDE_TOPLEVEL_DIRECTORY)
  set(entries_folder "${top}/${folder}")
  file(GLOB entries RELATIVE "${entries_folder}" "${entries_folder}/*")
  list(SORT entries)
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    rebuild_deb("${package}" "${CPACK_TEMPORARY_DIRECTORY}")
  elseif(package MATCHES "\\.tar\\.gz$")
    if(NOT CPACK_AREALIST_TAR)
      message(FATAL_ERROR "writing ${package} needs GNU tar")
    endif()
    execute_process(COMMAND "${CPACK_AREALIST_TAR}" --create --format=gnu --sort=name
                            --owner=root:0 --group=root:0 "--mtime=@$ENV{SOURCE_DATE_EPOCH}"
                            --directory "${entries_folder}" ${entries}
                    COMMAND "${CPACK_AREALIST_GZIP}" -9 -n
                    OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.zip$")
    if(NOT CPACK_AREALIST_ZIP)
      message(FATAL_ERROR "writing ${package} needs Info-ZIP's zip (Debian: apt-get install zip)")
    endif()
    file(REMOVE "${package}")
    execute_process(COMMAND find ${entries}
                    COMMAND sort
                    COMMAND "${CPACK_AREALIST_ZIP}" -q -X -9 -@ "${package}"
                    WORKING_DIRECTORY "${entries_folder}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
