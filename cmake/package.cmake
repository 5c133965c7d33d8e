# The Debian package zelto-log, made by CPack from the same build and the same install rules as
# `cmake --install` (cpack -G DEB in the build directory). Configure with
# -DCMAKE_INSTALL_PREFIX=/usr so that the configuration lands in /etc.
#
# CPack rather than a debian/ directory: dpkg-buildpackage would configure and build the tree
# once more, while this reuses the Release build that CI has already made and tested.
set(ZELOG_PACKAGE_VERSION 1.0.0)  # zelto-host --version says the same; CI compares them
set(ZELOG_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelto-log)

# Debian's policy: the package's copyright, and its changelog compressed.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND sh -c [[gzip -9n < "$0" > "$1"]] ${PROJECT_SOURCE_DIR}/deploy/debian/changelog ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/deploy/debian/changelog
  VERBATIM)
add_custom_target(zelto-log-changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} deploy/debian/copyright DESTINATION ${ZELOG_DOC_DIR})

file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${ZELOG_CONFIG_DIR}/config.ini\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelto-log)
set(CPACK_PACKAGE_VERSION ${ZELOG_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "zelto-log developers <zelto-log@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "logging handler for a host service framework, run as a service")
set(CPACK_PACKAGE_DESCRIPTION
    "zelto-host loads the zelto-log module, which writes the entries that
components report to one of ten rotating log files, and serves the module's
web interface, where an administrator lists or clears the current log file.
The package runs it as the systemd service zelto-host.service, listening on
127.0.0.1:8080, with its configuration in /etc/zelto-log and its state and
log files in /var/lib/zelto-log.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/conffiles
    ${PROJECT_SOURCE_DIR}/deploy/debian/postinst
    ${PROJECT_SOURCE_DIR}/deploy/debian/prerm
    ${PROJECT_SOURCE_DIR}/deploy/debian/postrm)
include(CPack)
