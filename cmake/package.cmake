# The Debian package zelto-log, made by CPack from the same build and the same install rules as
# `cmake --install` (cpack -G DEB in the build directory). Configure with
# -DCMAKE_INSTALL_PREFIX=/usr so that the configuration lands in /etc.
#
# CPack rather than a debian/ directory: dpkg-buildpackage would configure and build the tree
# once more, while this reuses the Release build that CI has already made and tested.
set(ZELOG_PACKAGE_VERSION 1.1.0)  # zelto-host --version says the same; CI compares them
set(ZELOG_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelto-log)

set(ZELOG_SHIPPING_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelto-log-shipping)

# Debian's policy: each package's copyright, and its changelog compressed.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND sh -c [[gzip -9n < "$0" > "$1"]] ${PROJECT_SOURCE_DIR}/deploy/debian/changelog ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/deploy/debian/changelog
  VERBATIM)
add_custom_target(zelto-log-changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} deploy/debian/copyright DESTINATION ${ZELOG_DOC_DIR})
install(FILES README.md docs/reliability.md DESTINATION ${ZELOG_DOC_DIR})

# zelto-log-shipping: what ships the log files to a central PostgreSQL through rsyslog
# (docs/shipping.md). The rsyslog configurations are examples to copy into /etc/rsyslog.d; the
# SQL is loaded as it is; the recovery script runs around the edge rsyslogd.
install(FILES ${changelog} deploy/debian/copyright docs/shipping.md
        DESTINATION ${ZELOG_SHIPPING_DOC_DIR} COMPONENT shipping)
install(FILES deploy/rsyslog/zelto-edge.conf deploy/rsyslog/zelto-central.conf
        DESTINATION ${ZELOG_SHIPPING_DOC_DIR}/examples COMPONENT shipping)
install(FILES deploy/postgresql/zelto-schema.sql deploy/postgresql/zelto-writer.sql
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zelto-log/postgresql COMPONENT shipping)
install(PROGRAMS deploy/rsyslog/zelto-edge-recover
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zelto-log COMPONENT shipping)

file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "${ZELOG_CONFIG_DIR}/config.ini\n")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL host shipping)
set(CPACK_PACKAGE_NAME zelto-log)
set(CPACK_PACKAGE_VERSION ${ZELOG_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "zelto-log developers <zelto-log@example.org>")
set(CPACK_DEBIAN_HOST_PACKAGE_NAME zelto-log)
set(CPACK_COMPONENT_HOST_DESCRIPTION
    "logging handler for a host service framework, run as a service
zelto-host loads the zelto-log module, which writes the entries that
components report to one of ten rotating log files, and serves the module's
web interface, where an administrator lists or clears the current log file.
The package runs it as the systemd service zelto-host.service, listening on
127.0.0.1:8080, with its configuration in /etc/zelto-log and its state and
log files in /var/lib/zelto-log, readable by the group adm.")
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_HOST_PACKAGE_RECOMMENDS "apache2-utils, curl")
set(CPACK_DEBIAN_HOST_PACKAGE_SUGGESTS "jq, zelto-log-shipping")
set(CPACK_DEBIAN_HOST_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_SHIPPING_PACKAGE_NAME zelto-log-shipping)
set(CPACK_DEBIAN_SHIPPING_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_SHIPPING_DESCRIPTION
    "rsyslog and PostgreSQL files that ship zelto-log's log files
The edge configuration tails zelto-host's log files and forwards each entry
over RELP; the central one writes them into PostgreSQL, whose schema and
writer role come as SQL. Examples in /usr/share/doc/zelto-log-shipping,
the SQL in /usr/share/zelto-log/postgresql, the recovery script run around
the edge rsyslogd in /usr/libexec/zelto-log.")
set(CPACK_DEBIAN_SHIPPING_PACKAGE_RECOMMENDS "rsyslog, rsyslog-relp")
set(CPACK_DEBIAN_SHIPPING_PACKAGE_SUGGESTS "rsyslog-pgsql, postgresql-client, zelto-log")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_HOST_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/conffiles
    ${PROJECT_SOURCE_DIR}/deploy/debian/postinst
    ${PROJECT_SOURCE_DIR}/deploy/debian/prerm
    ${PROJECT_SOURCE_DIR}/deploy/debian/postrm)
include(CPack)
