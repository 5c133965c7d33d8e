# Where `cmake --install` puts things (GNUInstallDirs), known before the targets are made since
# zelto-host carries the way from its own directory to the module's.
#
# The module and the platform library are private to zelto-host: no other program links them,
# so they live in a directory of their own, not in the system's library path.
include(GNUInstallDirs)
set(ZELOG_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zelto-log)
file(RELATIVE_PATH ZELOG_BINDIR_TO_PRIVATE_LIBDIR
     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${ZELOG_INSTALL_PRIVATE_LIBDIR})
