# Everything belongs to the package zelto-log (component host) unless it says otherwise.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME host)

# What `cmake --install` installs on Linux: zelto-host, and the module and the platform library
# in the private library directory (install_layout.cmake). Every run path is relative to the
# file that carries it, so an installed tree works wherever it is copied and without the build.
set_target_properties(zelto-host PROPERTIES INSTALL_RPATH "$ORIGIN/${ZELOG_BINDIR_TO_PRIVATE_LIBDIR}")
set_target_properties(zelog zelto_platform PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS zelto-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zelog zelto_platform
        LIBRARY DESTINATION ${ZELOG_INSTALL_PRIVATE_LIBDIR}
        RUNTIME DESTINATION ${ZELOG_INSTALL_PRIVATE_LIBDIR})

# What runs zelto-host as a service: its configuration, its systemd unit, its manual page.
set(ZELOG_INSTALLED_HOST ${CMAKE_INSTALL_FULL_BINDIR}/zelto-host)
set(ZELOG_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/zelto-log)
install(FILES deploy/config.ini DESTINATION ${ZELOG_CONFIG_DIR})

if(TARGET PkgConfig::SYSTEMD)
  set(ZELOG_SERVICE_TYPE notify)
else()
  set(ZELOG_SERVICE_TYPE exec)
endif()
configure_file(deploy/systemd/zelto-host.service.in zelto-host.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelto-host.service DESTINATION lib/systemd/system)

# Manual pages are installed compressed; -n leaves the time out, so a build is reproducible.
# scdoc writes a file of its own first, so that a page it refuses fails the build.
find_program(ZELOG_SCDOC scdoc)
if(ZELOG_SCDOC)
  set(man ${PROJECT_BINARY_DIR}/zelto-host.1.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND sh -c [["$0" < "$1" > "$2.roff" && gzip -9n < "$2.roff" > "$2"]] ${ZELOG_SCDOC}
            ${PROJECT_SOURCE_DIR}/docs/zelto-host.1.scd ${man}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/zelto-host.1.scd
    COMMENT "Writing the manual page zelto-host(1)"
    VERBATIM)
  add_custom_target(zelto-host-man ALL DEPENDS ${man})
  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual page zelto-host(1) is not built")
endif()

include(cmake/package.cmake)
