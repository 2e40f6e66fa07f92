# The Debian package, built by CPack from the same install rules as `cmake --install`.
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for a package (scripts/build-deb.sh does).
set(NEROVIA_SETUP_PRIVILEGES
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${NEROVIA_APP_NAME}/setup-privileges.sh)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/postinst.in
    ${PROJECT_BINARY_DIR}/packaging/postinst @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NEROVIA_APP_NAME})
set(CPACK_PACKAGE_VENDOR Nerovia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upgrade wizard for Nerovia DSL modems and routers")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds the Nerovia modems and routers attached to this computer, backs up their
configuration, installs new system software through the device's bootloader and restores
the configuration. Includes nerovia-cli, the same abilities on the console.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Nerovia <support@nerovia.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.nerovia.com/)
# Libraries come from dpkg-shlibdeps; the rest is what the program and postinst run or load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libusb is loaded at run time (when a USB link is made), so the library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, passwd, libqt6svg6, qt6-qpa-plugins, libusb-1.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
include(CPack)
