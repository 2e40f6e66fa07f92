#ifndef UPGRADEPREFLIGHT_H
#define UPGRADEPREFLIGHT_H

#include "configbackup.h"

#include <QString>

class CBootLoaderImage;
class CIpInterface;
class CNeroviaDev;

/// What is decided before a device's upgrade starts, in one place for the wizard's pages and
/// the console: whether the image fits the device and what to remark about it, whether an
/// upgrade is needed at all, whether a device attached by USB can take one, what becomes of
/// its configuration, whether the user has to confirm, whether a saved configuration waits
/// to be put back, and whether a device is sent into its bootloader as soon as it is known.
///
/// The decisions are pure functions of the facts below; the front ends only show them.
class CUpgradePreflight
{
public:
    /// What the run was asked to do (the wizard's options, the console's flags).
    struct Options
    {
        bool expertMode = false;
        bool forceUpgrade = false;
        bool noBackup = false;
    };

    /// What the checks need to know of the device.
    struct DeviceFacts
    {
        QString board;
        /// The build without its variant; "?" when unknown.
        QString build;
        QString variant;
        bool operational = true;
        /// Reached through the modem's USB link (its network interface or the relay).
        bool overUsb = false;
        QString bootLoaderVersion;
        int tpVersion = 0;
        bool factoryConfig = true;
        /// Its bootloader reports no operational software: there is no configuration to lose.
        bool noOperationalSoftware = false;

        static DeviceFacts of(const CNeroviaDev &device);
    };

    /// What the checks need to know of the image.
    struct ImageFacts
    {
        QString board;
        QString version;
        QString variant;
        QString configVersion;
        int configVersionNumber = 0;

        static ImageFacts of(const CBootLoaderImage &image);
    };

    enum Remark { RemarkNone, RemarkNotCompatible, RemarkAlreadyInstalled, RemarkDowngrade };

    /// What the upgrade does to the device's configuration.
    enum Configuration {
        ConfigurationUntold, ///< a factory configuration, which nobody misses
        ConfigurationPreserved, ///< saved before and put back after the upgrade
        ConfigurationAtRisk, ///< put back, but the image expects a newer configuration
        ConfigurationLost, ///< nothing is saved (no backup, or the device runs its bootloader)
    };

    struct Compatibility
    {
        /// The image is built for the device's board.
        bool compatible = false;
        Remark remark = RemarkNone;
        /// "Not compatible", "Already installed", "Downgrade" or empty.
        QString remarkText;
    };

    struct Result
    {
        Compatibility compatibility;
        /// False when the device already runs the image's build and variant and nothing
        /// asks for the upgrade anyway.
        bool upgradeRequired = true;
        /// A device on the USB link whose bootloader is too old to be upgraded over it.
        bool usbNotSupported = false;
        Configuration configuration = ConfigurationUntold;
        /// The user has to confirm with "Yes, I am sure." before the upgrade starts.
        bool needsConfirmation = false;
        /// The image's version with its variant, as the overview names the target.
        QString upgradeTo;
        /// The image's configuration version; "?" when it has none.
        QString configVersion;

        /// The upgrade may start (after the confirmation where one is needed).
        bool canStart() const { return !usbNotSupported; }
    };

    /// What keeps a run that nobody confirms (the console, a bench of devices) from upgrading a
    /// device where the wizard asks its user; Options::forceUpgrade lets each of them pass.
    enum Refusal {
        RefusalNone,
        RefusalNotCompatible, ///< the image is built for another board
        RefusalSameVersion, ///< the device runs the image's version already
        RefusalOlderVersion, ///< the image is older than what the device runs
        RefusalUsbBootLoader ///< its bootloader cannot take an image over the USB link
    };

    static Result check(
        const CNeroviaDev &device, const CBootLoaderImage &image, const Options &options);
    static Result decide(
        const DeviceFacts &device, const ImageFacts &image, const Options &options);

    static Compatibility compatibility(const DeviceFacts &device, const ImageFacts &image);
    /// The first of the refusals that holds for result, in the order above.
    static Refusal refusal(const Result &result, const Options &options);
    /// Whether the image list lets the user choose an image (an expert may choose any).
    static bool canChoose(const Compatibility &compatibility, const Options &options);
    static bool isUpgradeRequired(
        const DeviceFacts &device, const ImageFacts &image, const Options &options);
    /// Whether the device is reached through the modem's USB link.
    static bool isOverUsb(const CIpInterface &intf);
    /// Over USB, bootloaders from 2.0.0 on take an upgrade; a version that does not start
    /// with a digit (or none) says nothing and is refused.
    static bool usbBootLoaderSupportsUpgrade(const QString &version);
    static Configuration configuration(
        const DeviceFacts &device, const ImageFacts &image, const Options &options);

    /// The newest saved configuration of an operational device that an earlier upgrade did
    /// not put back; invalid when there is none (or the device runs its bootloader).
    static CConfigBackup pendingBackup(const CNeroviaDev &device, const QString &root);
    /// Whether a device that answers with its information is sent into its bootloader at
    /// once (the configuration's AutoStartBOOTP "1", for operational devices that grant
    /// access).
    static bool restartsIntoBootLoader(const CNeroviaDev &device, const QString &autoStartBootp);
};

#endif // UPGRADEPREFLIGHT_H
