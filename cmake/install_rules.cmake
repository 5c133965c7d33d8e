# What `cmake --install` installs on Linux: zelto-host, and the module and the platform library
# in the private library directory (install_layout.cmake). Every run path is relative to the
# file that carries it, so an installed tree works wherever it is copied and without the build.
set_target_properties(zelto-host PROPERTIES INSTALL_RPATH "$ORIGIN/${ZELOG_BINDIR_TO_PRIVATE_LIBDIR}")
set_target_properties(zelog zelto_platform PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS zelto-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zelog zelto_platform
        LIBRARY DESTINATION ${ZELOG_INSTALL_PRIVATE_LIBDIR}
        RUNTIME DESTINATION ${ZELOG_INSTALL_PRIVATE_LIBDIR})
