# The Debian packages, built by CPack from the same install rules as `cmake --install`:
# nerovia-upgrade-wizard (the wizard, nerovia-cli, the socket helper) and nerovia-devsim (the
# device emulator, for tests and trials). Configure with -DCMAKE_INSTALL_PREFIX=/usr for a
# package (scripts/build-deb.sh does).
set(NEROVIA_SETUP_PRIVILEGES
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${NEROVIA_APP_NAME}/setup-privileges.sh)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/postinst.in
    ${PROJECT_BINARY_DIR}/packaging/postinst @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
# The configuration file is the administrator's: dpkg keeps an edited copy over an upgrade.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles
    "/etc/${NEROVIA_APP_NAME}/${NEROVIA_APP_NAME}.config\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NEROVIA_APP_NAME})
set(CPACK_PACKAGE_VENDOR Nerovia)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL wizard devsim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Nerovia <support@nerovia.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.nerovia.com/)
# Libraries come from dpkg-shlibdeps; the rest is what the programs and postinst run or load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)

# Descriptions: a summary line, then lines of at most 80 characters.
set(CPACK_DEBIAN_WIZARD_PACKAGE_NAME ${NEROVIA_APP_NAME})
set(CPACK_COMPONENT_WIZARD_DESCRIPTION
    "upgrade wizard for the firmware of Nerovia DSL modems and routers
Finds the Nerovia modems and routers attached to this computer, backs up
their configuration, installs new system software (firmware) through the
device's bootloader and restores the configuration. Includes nerovia-cli,
the same abilities on the console.")
# libusb is loaded at run time (when a USB link is made), so the library scan cannot see it.
set(CPACK_DEBIAN_WIZARD_PACKAGE_DEPENDS
    "libcap2-bin, passwd, libqt6svg6, qt6-qpa-plugins, libusb-1.0-0")
set(CPACK_DEBIAN_WIZARD_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, gnome-keyring | kwalletmanager, pkexec")
set(CPACK_DEBIAN_WIZARD_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/postinst ${PROJECT_BINARY_DIR}/packaging/conffiles)

set(CPACK_DEBIAN_DEVSIM_PACKAGE_NAME nerovia-devsim)
set(CPACK_DEBIAN_DEVSIM_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_DEVSIM_DESCRIPTION
    "emulator of Nerovia DSL modems for firmware upgrade tests
Plays one or more Nerovia devices on one network interface: they answer
device searches and requests, keep configuration files, ask for passwords,
restart, and upgrade their firmware through their bootloader by BOOTP and
TFTP, over Ethernet or behind an emulated USB link. For trying the upgrade
wizard and nerovia-cli without hardware, in a network namespace of its own.")
include(CPack)
