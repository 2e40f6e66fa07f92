#ifndef DEVICEPROPERTIES_H
#define DEVICEPROPERTIES_H

#include <QLatin1String>

/// The keys of a device's property store (CNeroviaDev::property()) that the program itself
/// reads or writes. The store holds whatever else the device reports in its INFO reply; keys
/// are upper case. One name per key, so that a misspelt key fails to compile instead of
/// reading nothing.
namespace DeviceProperty {

/// The product's name for people; the device's name stands in without it.
inline constexpr QLatin1String FriendlyName("_PROD_FRIENDLY_NAME");
/// INFO, and the bootloader's request: which images fit.
inline constexpr QLatin1String BoardName("_BOARD_NAME");
/// The build it runs, "%1.%2.%3.%4.%5"; a bootloader tells the build it holds, or "?".
inline constexpr QLatin1String Build("_BUILD");
inline constexpr QLatin1String BuildVariant("_BUILDVARIANT");
/// The protocol version of its configuration, from the search answer and INFO.
inline constexpr QLatin1String TpVersion("_TPVERSION");
inline constexpr QLatin1String IgdxVersion("_IGDXVERSION");
inline constexpr QLatin1String MacAddress("_MACADDR");
inline constexpr QLatin1String SeaVersion("_VERSION_SEA");
/// The bootloader's version as a bootloader reports it.
inline constexpr QLatin1String BootLoaderVersion("_VERSION_BOOTLOADER");
/// The bootloader's version as INFO reports it, which the USB check reads.
inline constexpr QLatin1String InfoBootLoaderVersion("_BOOTLOADER_VERSION");
inline constexpr QLatin1String ProductCode("_PRL");
inline constexpr QLatin1String Fia("_FIA");

/// The bootloader's flag byte, in decimal.
inline constexpr QLatin1String BootLoaderFlags("_BOOTL_FLAGS");
/// "1" for each flag the bootloader set: why it runs instead of the operational software.
inline constexpr QLatin1String RequestedByCli("_BOOTL_REQUEST_CLI");
inline constexpr QLatin1String RequestedByButton("_BOOTL_REQUEST_BUTTON");
inline constexpr QLatin1String InvalidDownload("_BOOTL_INVALID_DOWNLOAD");
inline constexpr QLatin1String NoOperationalSoftware("_BOOTL_NO_OPER_SOFTWARE");
inline constexpr QLatin1String FlashingFailed("_BOOTL_FLASHING_FAILED");
inline constexpr QLatin1String InvalidRip("_BOOTL_INVALID_RIP");
inline constexpr QLatin1String StartupFailed("_BOOTL_OPER_STARTUP_FAILED");

/// The configuration it runs; no date means its factory configuration.
inline constexpr QLatin1String ConfigDate("CONF_DATE");
inline constexpr QLatin1String ConfigDescription("CONF_DESCRIPTION");
inline constexpr QLatin1String ConfigService("CONF_SERVICE");
inline constexpr QLatin1String ConfigProvider("CONF_PROVIDER");
inline constexpr QLatin1String ConfigRegion("CONF_REGION");

/// Its own addresses: the main one and a list, with their masks.
inline constexpr QLatin1String MainAddress("IP_MAIN");
inline constexpr QLatin1String MainMask("IPMASK_MAIN");
inline constexpr QLatin1String AddressList("IP_LIST");
inline constexpr QLatin1String MaskList("IPMASK_LIST");

} // namespace DeviceProperty

#endif // DEVICEPROPERTIES_H
