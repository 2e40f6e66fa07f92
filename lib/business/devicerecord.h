#ifndef DEVICERECORD_H
#define DEVICERECORD_H

#include "ipaddresslist.h"
#include "ipinterface.h"

#include <QHostAddress>
#include <QMap>
#include <QString>

class CBootLoaderDevice;

/// What the program knows of one device, as a value: identity, the properties it reported,
/// the credentials to use with it, its addresses, the host interface it answers on and the
/// time its long operations are given. Everything a copy of a device takes over; the running
/// action, its clients and timers are not part of it (CNeroviaDev).
///
/// Property keys are upper case (deviceproperties.h names the ones the program reads).
class CDeviceRecord
{
public:
    /// The image transfer itself is given a fixed share of the upgrade's budget.
    static constexpr int TransferTimeMs = 20000;
    static constexpr int DhcpExtraWaitMs = 90000;
    static constexpr int BootLoaderWaitMs = 20000;
    static constexpr int StartupWaitMs = 110000;
    static constexpr int UpgradeTotalMs = 150000;
    /// The flash time until the transfer tells the image's size.
    static constexpr int DefaultFlashTimeMs = 75000;
    static constexpr int SearchIntervalMs = 2000;
    static constexpr int TickIntervalMs = 1000;

    QString friendlyName() const;
    QString boardName() const;
    QString build(bool withVariant) const;
    QString tpVersion() const;
    /// Major and minor of tpVersion() as one number: "1.2.4" gives 12, "2.0" gives 20.
    unsigned char tpVersionNumber() const;

    /// An absent key gives a null text.
    QString property(const QString &key) const;
    bool hasProperty(const QString &key) const;
    void setProperty(const QString &key, const QString &value);

    /// An operational device that has not yet told its build through a complete INFO reply.
    bool isPasswordProtected() const;
    bool isFactoryConfig() const;

    /// Also sets the waits: a host interface on DHCP lengthens every one of them.
    void setInterface(const CIpInterface &intf);
    /// Keeps the low eight bits.
    void setMdapVersion(int version);

    /// Parses an INFO reply into the property store and rebuilds the address list. False when
    /// the text is empty or a line has no colon; the lines before it are kept.
    bool parseInfo(const QString &text);
    /// What a bootloader announced: board, build, versions, hardware address and its flags.
    void setBootLoaderProperties(const CBootLoaderDevice &device);
    /// Forgets why the device ran its bootloader: a bootloader that asks again tells anew.
    void clearBootLoaderReasons();
    /// Takes over other's information unless other is a locked device's bare search answer,
    /// which must never overwrite what an INFO reply told.
    void updateFrom(const CDeviceRecord &other);

    QString name;
    QString antId;
    QMap<QString, QString> properties;
    QString userId;
    QString password;
    /// The device's own addresses, main address first.
    CIpAddressList ipAddresses;
    /// The address its replies are taken from.
    QHostAddress peerAddress;
    /// The host interface through which it answers.
    CIpInterface interface;
    /// It runs its operational software (false: its bootloader).
    bool operational = false;
    bool infoIncomplete = true;
    /// The last request was accepted.
    bool accessGranted = false;
    /// The protocol version spoken to it, major times ten plus minor.
    quint8 mdapVersion = 12;

    // The time its long operations are given, in ms.
    int flashTime = DefaultFlashTimeMs;
    int upgradeTotal = UpgradeTotalMs;
    int startupWait = StartupWaitMs;
    /// Added to every budget when the host interface uses DHCP.
    int extraWait = 0;
    int bootLoaderWait = BootLoaderWaitMs;
    int detectTimeout = 0;

    // The clock behind its actions; only tests change them.
    int searchIntervalMs = SearchIntervalMs;
    int tickIntervalMs = TickIntervalMs;
    int replyTimeoutMs = 0;

private:
    void rebuildAddresses();
};

#endif // DEVICERECORD_H
