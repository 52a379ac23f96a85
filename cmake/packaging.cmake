# Debian packages (scripts/package.sh): kovacli, and kova-devmanager on its
# own. CPack's DEB generator builds them from the install rules of each
# component; dpkg-shlibdeps computes what they depend on.
set(KOVA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)

# Each package's /usr/share/doc: the copyright file and its changelog (its
# version is the project's), compressed without a name or time inside.
configure_file(${KOVA_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(KOVA_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${KOVA_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CMAKE_BINARY_DIR}/packaging/changelog ${KOVA_CHANGELOG_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${KOVA_CHANGELOG_GZ})
foreach(package kovacli kova-devmanager)
  set(component ${package})
  if(package STREQUAL "kova-devmanager")
    set(component devmanager)
  endif()
  install(FILES ${KOVA_PACKAGING_DIR}/copyright ${KOVA_CHANGELOG_GZ}
          DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()
# Examples beside the documentation: a systemd unit that ships the audit log.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/kovacli-audit-log.service
        DESTINATION share/doc/kovacli/examples COMPONENT kovacli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kovacli developers <kovacli@example.com>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kovacli devmanager)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_KOVACLI_PACKAGE_NAME kovacli)
# On top of what dpkg-shlibdeps finds: Debian 12's libjq1 frees twice in
# jq_compile_args before 1.6-2.1+deb12u3. kovacli compiles with jq_compile,
# but the one libjq on the host should be the mended one.
set(CPACK_DEBIAN_KOVACLI_PACKAGE_DEPENDS "libjq1 (>= 1.6-2.1+deb12u3)")
set(CPACK_DEBIAN_KOVACLI_PACKAGE_SECTION admin)
# First line: the synopsis; CPack indents the rest and marks the blank line.
set(CPACK_COMPONENT_KOVACLI_DESCRIPTION "command-line client for the Manager's administrators
kovacli signs administrators in to the Manager, a network-access management
server, and manages its users, user groups, devices, networks, network
groups and service nodes, its audit statistics, logs and templates, and the
Manager's own information. It talks gRPC to the Manager on the same host.

The package includes a manual page for every command and completion for
bash, zsh and fish.")

set(CPACK_DEBIAN_DEVMANAGER_PACKAGE_NAME kova-devmanager)
set(CPACK_DEBIAN_DEVMANAGER_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_DEVMANAGER_DESCRIPTION "development stand-in for the Manager, not for production
kova-devmanager answers every call kovacli makes, keeping its data in one
JSON file, so that kovacli can be tried and developed on one machine. It is
a development stand-in only: it is not the Manager, it is not secure, and
it must not be used in production.")

include(CPack)
