# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE), before it installs the
# project into the package's staging folder: the packages' time, SOURCE_DATE_EPOCH,
# from here on for every tool that cpack runs (strip dates a Windows program with it);
# the Debian package, installed under /usr, alone gets the Debian changelog beside its
# copyright, lintian's overrides and the example settings of the systemd job in
# /etc/arealist.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_AREALIST_SOURCE_DATE_EPOCH})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALLED_DIRECTORIES ${CPACK_AREALIST_DEBIAN_DIRECTORIES})
endif()
