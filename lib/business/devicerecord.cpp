#include "devicerecord.h"

#include "bootloaderdevice.h"
#include "businesslog_p.h"
#include "deviceproperties.h"

#include <QStringList>

namespace {

// C atoi() semantics (blanks, sign, leading digits, else 0), but defined for every input: the
// value is reduced modulo 256 while it is read, which is what keeping it in 8 bits gives.
unsigned char leadingNumber8(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n
        && (text.at(i) == QLatin1Char(' ')
            || (text.at(i) >= QLatin1Char('\t') && text.at(i) <= QLatin1Char('\r'))))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    unsigned value = 0;
    for (; i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        value = (value * 10 + unsigned(text.at(i).unicode() - '0')) & 0xFFu;
    if (negative)
        value = (0x100u - value) & 0xFFu;
    return static_cast<unsigned char>(value);
}

// The flag bits of a bootloader and the properties that tell them.
const struct
{
    quint8 bit;
    QLatin1String key;
} bootLoaderReasons[] = {
    {0x01, DeviceProperty::RequestedByCli},
    {0x40, DeviceProperty::RequestedByButton},
    {0x02, DeviceProperty::InvalidDownload},
    {0x04, DeviceProperty::NoOperationalSoftware},
    {0x08, DeviceProperty::FlashingFailed},
    {0x10, DeviceProperty::InvalidRip},
    {0x20, DeviceProperty::StartupFailed},
};

} // namespace

QString CDeviceRecord::friendlyName() const
{
    const auto it = properties.constFind(DeviceProperty::FriendlyName);
    return it == properties.constEnd() ? name : it.value();
}

QString CDeviceRecord::boardName() const
{
    return property(DeviceProperty::BoardName);
}

QString CDeviceRecord::build(bool withVariant) const
{
    QString text = property(DeviceProperty::Build);
    if (withVariant) {
        const QString variant = property(DeviceProperty::BuildVariant);
        if (!variant.isEmpty() && variant != QLatin1String("--") && variant != QLatin1String("AA"))
            text += QStringLiteral(" (") + variant + QLatin1Char(')');
    }
    return text;
}

QString CDeviceRecord::tpVersion() const
{
    const auto it = properties.constFind(DeviceProperty::TpVersion);
    if (it != properties.constEnd())
        return it.value();
    return operational ? QStringLiteral("1.0.0") : QStringLiteral("?");
}

unsigned char CDeviceRecord::tpVersionNumber() const
{
    const QStringList parts = tpVersion().split(QLatin1Char('.'));
    QString joined = parts.value(0);
    if (parts.size() > 1)
        joined += parts.at(1);
    return leadingNumber8(joined);
}

QString CDeviceRecord::property(const QString &key) const
{
    const auto it = properties.constFind(key.toUpper());
    return it == properties.constEnd() ? QString() : it.value();
}

bool CDeviceRecord::hasProperty(const QString &key) const
{
    return properties.contains(key.toUpper());
}

void CDeviceRecord::setProperty(const QString &key, const QString &value)
{
    properties.insert(key.toUpper(), value);
}

bool CDeviceRecord::isPasswordProtected() const
{
    if (!operational)
        return false;
    return infoIncomplete || !properties.contains(DeviceProperty::Build);
}

bool CDeviceRecord::isFactoryConfig() const
{
    return property(DeviceProperty::ConfigDate).isEmpty();
}

void CDeviceRecord::setInterface(const CIpInterface &intf)
{
    interface = intf;
    // With DHCP on the host side the device may first have to hand the host a new address.
    extraWait = intf.dhcpEnabled() ? DhcpExtraWaitMs : 0;
    bootLoaderWait = qMax(extraWait, BootLoaderWaitMs);
    startupWait = extraWait + StartupWaitMs;
    upgradeTotal = extraWait + UpgradeTotalMs;
}

void CDeviceRecord::setMdapVersion(int version)
{
    mdapVersion = static_cast<quint8>(version & 0xFF);
}

bool CDeviceRecord::parseInfo(const QString &text)
{
    const QStringList lines = text.trimmed().split(QStringLiteral("\r\n"));
    if (lines.isEmpty())
        return false;
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            qCDebug(lcDevice) << "INFO reply of" << antId << "has a line without colon";
            return false;
        }
        const QString key = line.left(colon).trimmed().toUpper();
        QString value = line.mid(colon + 1).trimmed();
        if (value.isNull())
            value = QLatin1String("");
        properties.insert(key, value);
    }
    rebuildAddresses();
    return true;
}

void CDeviceRecord::rebuildAddresses()
{
    ipAddresses.clear();
    const CIpAddress main(properties.value(DeviceProperty::MainAddress).trimmed(),
        properties.value(DeviceProperty::MainMask).trimmed());
    if (main.check(true) == 0)
        ipAddresses.append(main);

    const QStringList list = properties.value(DeviceProperty::AddressList).split(QLatin1Char(';'));
    const QStringList masks = properties.value(DeviceProperty::MaskList).split(QLatin1Char(';'));
    for (int i = 0; i < list.size() && i < masks.size(); ++i) {
        const QString address = list.at(i).trimmed();
        // An empty piece (no list at all, or a trailing ";") names no address.
        if (address.isEmpty())
            continue;
        const CIpAddress entry(address, masks.at(i).trimmed());
        if (entry != main)
            ipAddresses.append(entry);
    }
}

void CDeviceRecord::setBootLoaderProperties(const CBootLoaderDevice &device)
{
    setProperty(DeviceProperty::BoardName, device.boardName());
    setProperty(DeviceProperty::Build, device.build());
    setProperty(DeviceProperty::MacAddress, device.macAddress().toString());
    setProperty(DeviceProperty::SeaVersion, device.seaVersionText());
    setProperty(DeviceProperty::BootLoaderVersion, device.bootLoaderVersionText());
    const quint8 flags = device.flags();
    setProperty(DeviceProperty::BootLoaderFlags, QString::number(flags));
    for (const auto &reason : bootLoaderReasons) {
        if (flags & reason.bit)
            setProperty(reason.key, QStringLiteral("1"));
    }
    accessGranted = true;
}

void CDeviceRecord::clearBootLoaderReasons()
{
    properties.remove(DeviceProperty::BootLoaderFlags);
    for (const auto &reason : bootLoaderReasons)
        properties.remove(reason.key);
}

void CDeviceRecord::updateFrom(const CDeviceRecord &other)
{
    if (other.isPasswordProtected())
        return;
    name = other.name;
    properties = other.properties;
    userId = other.userId;
    password = other.password;
    ipAddresses = other.ipAddresses;
    accessGranted = other.accessGranted;
    mdapVersion = other.mdapVersion;
}
