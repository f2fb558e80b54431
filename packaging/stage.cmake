# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on each package's staging folder, once the
# project is installed there and before it is packed: the package's time, the files
# that the package leaves out, and modes that do not depend on the umask of the
# build (group and others get the owner's read and execute bits, never write).

set(staging "${CPACK_TEMPORARY_DIRECTORY}")

# The files that this package leaves out (CPACK_AREALIST_LEFT_OUT_OF_<generator>).
foreach(left_out IN LISTS CPACK_AREALIST_LEFT_OUT_OF_${CPACK_GENERATOR})
  file(REMOVE "${staging}/${left_out}")
endforeach()

execute_process(COMMAND chmod -R u+rw,go=u-w "${staging}" COMMAND_ERROR_IS_FATAL ANY)
# The files' own times too: the .zip takes them from the files.
execute_process(COMMAND find "${staging}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
                COMMAND_ERROR_IS_FATAL ANY)
