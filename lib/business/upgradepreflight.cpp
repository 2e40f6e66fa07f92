/*
 * Turns a snapshot of the device and one of the image into a single verdict on an upgrade. check()
 * copies both objects into plain facts and hands them to decide(), which applies the
 * compatibility, necessity, USB and configuration rules and derives the need for a confirmation
 * from their results last. refusal() then reduces such a Result to one reason for not starting.
 * Nothing is kept between calls, so the rules can be run on hand-made facts without a device.
 * pendingBackup() and restartsIntoBootLoader() stand apart and ask the device directly.
 */
#include "upgradepreflight.h"

#include "bootloaderimage.h"
#include "bootloaderusbrelay.h"
#include "deviceproperties.h"
#include "ipinterface.h"
#include "neroviadev.h"

namespace {

// Bootloaders older than this cannot take an image over the USB link.
const QString FirstUsbBootLoader = QStringLiteral("2.0.0");

} // namespace

CUpgradePreflight::DeviceFacts CUpgradePreflight::DeviceFacts::of(const CNeroviaDev &device)
{
    DeviceFacts facts;
    facts.board = device.boardName();
    // isUpgradeRequired() compares this with the image's bare version, so a build that carried its
    // variant would differ even on the same software.
    facts.build = device.build(false);
    facts.variant = device.property(DeviceProperty::BuildVariant);
    facts.operational = device.isOperational();
    facts.overUsb = isOverUsb(device.interface());
    // INFO tells the bootloader's version; a device in its bootloader tells it itself.
    facts.bootLoaderVersion = device.hasProperty(DeviceProperty::InfoBootLoaderVersion)
        ? device.property(DeviceProperty::InfoBootLoaderVersion)
        : device.property(DeviceProperty::BootLoaderVersion);
    facts.tpVersion = device.tpVersionNumber();
    facts.factoryConfig = device.isFactoryConfig();
    // The property's presence counts, whatever its value.
    facts.noOperationalSoftware = device.hasProperty(DeviceProperty::NoOperationalSoftware);
    return facts;
}

CUpgradePreflight::ImageFacts CUpgradePreflight::ImageFacts::of(const CBootLoaderImage &image)
{
    ImageFacts facts;
    facts.board = image.boardName();
    facts.version = image.version();
    facts.variant = image.buildVariant();
    facts.configVersion = image.configVersion();
    facts.configVersionNumber = image.configVersionNumber();
    return facts;
}

CUpgradePreflight::Result CUpgradePreflight::check(
    const CNeroviaDev &device, const CBootLoaderImage &image, const Options &options)
{
    return decide(DeviceFacts::of(device), ImageFacts::of(image), options);
}

CUpgradePreflight::Result CUpgradePreflight::decide(
    const DeviceFacts &device, const ImageFacts &image, const Options &options)
{
    Result result;
    result.compatibility = compatibility(device, image);
    result.upgradeRequired = isUpgradeRequired(device, image, options);
    // Has to be set before needsConfirmation, which reads it through canStart().
    result.usbNotSupported
        = device.overUsb && !usbBootLoaderSupportsUpgrade(device.bootLoaderVersion);
    result.configuration = configuration(device, image, options);
    result.upgradeTo = image.version;
    // Version 8.4.2 with variant "bb" becomes "8.4.2 (bb)"; with "aa" or no variant it stays
    // "8.4.2".
    if (!image.variant.isEmpty() && image.variant != QLatin1String("aa"))
        result.upgradeTo += QStringLiteral(" (") + image.variant + QLatin1Char(')');
    // Only the text to show is replaced; configuration() works with configVersionNumber.
    result.configVersion
        = image.configVersion == QLatin1String("0.0.0") ? QStringLiteral("?") : image.configVersion;
    // Anything unusual is confirmed: a remark on the image, a device in its bootloader, a
    // configuration that may not fit the new software. Nothing is to confirm where nothing
    // will happen.
    result.needsConfirmation = result.canStart() && result.upgradeRequired
        && (result.compatibility.remark != RemarkNone || !device.operational
            || result.configuration == ConfigurationAtRisk);
    return result;
}

CUpgradePreflight::Compatibility CUpgradePreflight::compatibility(
    const DeviceFacts &device, const ImageFacts &image)
{
    Compatibility result;
    // Fills remarkText besides returning the verdict. The remark is then recognised by that exact
    // text, so a wording changed on one side only would leave RemarkNone, and refusal() would let
    // a reinstall or a downgrade pass.
    result.compatible = CBootLoaderImage::checkCompatible(image.board, image.version, image.variant,
        device.board, device.build, device.variant, result.remarkText);
    if (!result.compatible)
        result.remark = RemarkNotCompatible;
    else if (result.remarkText == QLatin1String("Already installed"))
        result.remark = RemarkAlreadyInstalled;
    else if (result.remarkText == QLatin1String("Downgrade"))
        result.remark = RemarkDowngrade;
    return result;
}

// The order decides which reason is told when several hold: a downgrade over USB with bootloader
// 1.9.0 gives RefusalOlderVersion, not RefusalUsbBootLoader. Unlike in canChoose(), expertMode
// changes nothing here.
CUpgradePreflight::Refusal CUpgradePreflight::refusal(const Result &result, const Options &options)
{
    if (options.forceUpgrade)
        return RefusalNone;
    if (!result.compatibility.compatible)
        return RefusalNotCompatible;
    if (result.compatibility.remark == RemarkAlreadyInstalled)
        return RefusalSameVersion;
    if (result.compatibility.remark == RemarkDowngrade)
        return RefusalOlderVersion;
    if (!result.canStart())
        return RefusalUsbBootLoader;
    return RefusalNone;
}

bool CUpgradePreflight::canChoose(const Compatibility &compatibility, const Options &options)
{
    return compatibility.compatible || options.expertMode;
}

bool CUpgradePreflight::isUpgradeRequired(
    const DeviceFacts &device, const ImageFacts &image, const Options &options)
{
    if (options.expertMode || options.forceUpgrade || !device.operational)
        return true;
    // Tests for a difference, not for a newer version: an older image counts as required too, and
    // so does the same version in another variant.
    return device.build != image.version || device.variant != image.variant;
}

bool CUpgradePreflight::isOverUsb(const CIpInterface &intf)
{
    // Found through the modem's USB network interface, or through the bootloader relay.
    return intf.description().toLower().contains(QLatin1String("nerovia"))
        || CBootLoaderUsbRelay::isRelayedInterface(intf);
}

bool CUpgradePreflight::usbBootLoaderSupportsUpgrade(const QString &version)
{
    // The empty test comes first because at(0) needs at least one character.
    if (version.isEmpty() || !version.at(0).isDigit())
        return false;
    // By number: bootloader 10.0.0 is newer than 2.0.0.
    return CBootLoaderImage::compareVersions(version, FirstUsbBootLoader) >= 0;
}

CUpgradePreflight::Configuration CUpgradePreflight::configuration(
    const DeviceFacts &device, const ImageFacts &image, const Options &options)
{
    // No configuration is saved in these cases, so the version numbers do not matter; what is left
    // to tell is whether there was one to lose.
    if (!device.operational || options.noBackup)
        return device.noOperationalSoftware ? ConfigurationUntold : ConfigurationLost;
    // The new software reads a configuration of its own version or of the one before it.
    if (device.tpVersion != image.configVersionNumber
        && device.tpVersion + 1 != image.configVersionNumber)
        return ConfigurationAtRisk;
    // Reached only when the versions fit: an image with number 12 takes 12 or 11, while 10 and 13
    // have returned ConfigurationAtRisk above, even for a factory configuration.
    return device.factoryConfig ? ConfigurationUntold : ConfigurationPreserved;
}

CConfigBackup CUpgradePreflight::pendingBackup(const CNeroviaDev &device, const QString &root)
{
    // An empty root leaves no place to search and is answered like a device in its bootloader.
    if (!device.isOperational() || root.isEmpty())
        return CConfigBackup();
    return CConfigBackup::newestPending(root, device.antId());
}

bool CUpgradePreflight::restartsIntoBootLoader(
    const CNeroviaDev &device, const QString &autoStartBootp)
{
    // Only the exact text "1" turns this on; "true" or "01" does not.
    return autoStartBootp == QLatin1String("1") && device.isOperational()
        && device.isAccessGranted();
}
