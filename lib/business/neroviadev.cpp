#include "neroviadev.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcDevice, "nerovia.business.device")

namespace {

// The image transfer itself is given a fixed share of the upgrade budget.
constexpr int TransferTimeMs = 20000;
constexpr int DhcpExtraWaitMs = 90000;
constexpr int BootLoaderWaitMs = 20000;
constexpr int StartupWaitMs = 110000;
constexpr int UpgradeTotalMs = 150000;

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

} // namespace

class CNeroviaDevPrivate
{
public:
    explicit CNeroviaDevPrivate(CNeroviaDev *owner)
        : owner(owner)
    { }

    // Everything a copy takes over; clients, monitor, timers and the running action stay.
    void copyRecord(const CNeroviaDevPrivate &other)
    {
        name = other.name;
        antId = other.antId;
        properties = other.properties;
        userId = other.userId;
        password = other.password;
        ipAddresses = other.ipAddresses;
        accessGranted = other.accessGranted;
        mdapVersion = other.mdapVersion;
        operational = other.operational;
        interface = other.interface;
        infoIncomplete = other.infoIncomplete;
        flashTime = other.flashTime;
        upgradeTotal = other.upgradeTotal;
        startupWait = other.startupWait;
        extraWait = other.extraWait;
        bootLoaderWait = other.bootLoaderWait;
        detectTimeout = other.detectTimeout;
    }

    void rebuildAddresses();

    CNeroviaDev *const owner;
    CIpInterface interface;
    CNeroviaDev::State state = CNeroviaDev::StateIdle;
    CNeroviaDev::Action action = CNeroviaDev::ActionNone;
    bool operational = false;
    QString result;
    QString name;
    QString antId;
    QMap<QString, QString> properties;
    QString userId;
    QString password;
    CIpAddressList ipAddresses;
    bool infoIncomplete = true;
    bool accessGranted = false;
    quint8 mdapVersion = 12;
    int searchTimer = 0;
    int flashTime = 75000;
    QString imageFile;
    int upgradeTimer = 0;
    int upgradeTotal = UpgradeTotalMs;
    int startupWait = StartupWaitMs;
    // Added to every budget when the host interface uses DHCP.
    int extraWait = 0;
    int bootLoaderWait = BootLoaderWaitMs;
    int upgradeDone = 0;
    int detectTimer = 0;
    int detectDone = 0;
    int detectTimeout = 0;
    int restartTimer = 0;
    int restartDone = 0;
};

void CNeroviaDevPrivate::rebuildAddresses()
{
    ipAddresses.clear();
    const CIpAddress main(properties.value(QStringLiteral("IP_MAIN")).trimmed(),
        properties.value(QStringLiteral("IPMASK_MAIN")).trimmed());
    if (main.check(true) == 0)
        ipAddresses.append(main);

    const QStringList list = properties.value(QStringLiteral("IP_LIST")).split(QLatin1Char(';'));
    const QStringList masks
        = properties.value(QStringLiteral("IPMASK_LIST")).split(QLatin1Char(';'));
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

CNeroviaDev::CNeroviaDev()
    : d(new CNeroviaDevPrivate(this))
{ }

CNeroviaDev::CNeroviaDev(const QString &name, const QString &antId, bool operational)
    : d(new CNeroviaDevPrivate(this))
{
    d->name = name;
    d->antId = antId;
    d->operational = operational;
    // A bootloader asks for no credentials.
    if (!operational)
        d->accessGranted = true;
    setObjectName(antId);
}

CNeroviaDev::CNeroviaDev(const CNeroviaDev &other)
    : CObject(nullptr)
    , d(new CNeroviaDevPrivate(this))
{
    d->copyRecord(*other.d);
    setObjectName(other.objectName());
}

CNeroviaDev &CNeroviaDev::operator=(const CNeroviaDev &other)
{
    if (this == &other)
        return *this;
    d->copyRecord(*other.d);
    setObjectName(other.objectName());
    return *this;
}

CNeroviaDev::~CNeroviaDev() = default;

bool CNeroviaDev::operator==(const CNeroviaDev &other) const
{
    return name() == other.name() && antId() == other.antId();
}

void CNeroviaDev::updateFrom(const CNeroviaDev &other)
{
    if (other.isPasswordProtected())
        return;
    d->name = other.d->name;
    d->properties = other.d->properties;
    d->userId = other.d->userId;
    d->password = other.d->password;
    d->ipAddresses = other.d->ipAddresses;
    d->accessGranted = other.d->accessGranted;
    d->mdapVersion = other.d->mdapVersion;
}

QString CNeroviaDev::name() const
{
    return d->name;
}

QString CNeroviaDev::antId() const
{
    return d->antId;
}

QString CNeroviaDev::friendlyName() const
{
    static const QString key = QStringLiteral("_PROD_FRIENDLY_NAME");
    return d->properties.contains(key) ? d->properties.value(key) : d->name;
}

QString CNeroviaDev::boardName() const
{
    return property(QStringLiteral("_BOARD_NAME"));
}

QString CNeroviaDev::build(bool withVariant) const
{
    QString text = property(QStringLiteral("_BUILD"));
    if (withVariant) {
        const QString variant = property(QStringLiteral("_BUILDVARIANT"));
        if (!variant.isEmpty() && variant != QLatin1String("--") && variant != QLatin1String("AA"))
            text += QStringLiteral(" (") + variant + QLatin1Char(')');
    }
    return text;
}

QString CNeroviaDev::tpVersion() const
{
    static const QString key = QStringLiteral("_TPVERSION");
    if (d->properties.contains(key))
        return d->properties.value(key);
    return d->operational ? QStringLiteral("1.0.0") : QStringLiteral("?");
}

unsigned char CNeroviaDev::tpVersionNumber() const
{
    const QStringList parts = tpVersion().split(QLatin1Char('.'));
    QString joined = parts.value(0);
    if (parts.size() > 1)
        joined += parts.at(1);
    return leadingNumber8(joined);
}

QString CNeroviaDev::userId() const
{
    return d->userId;
}

QString CNeroviaDev::password() const
{
    return d->password;
}

QString CNeroviaDev::setUserId(const QString &userId)
{
    const QString old = d->userId;
    d->userId = userId;
    return old;
}

QString CNeroviaDev::setPassword(const QString &password)
{
    const QString old = d->password;
    d->password = password;
    return old;
}

QString CNeroviaDev::property(const QString &key) const
{
    const auto it = d->properties.constFind(key.toUpper());
    return it == d->properties.constEnd() ? QString() : it.value();
}

bool CNeroviaDev::hasProperty(const QString &key) const
{
    return d->properties.contains(key.toUpper());
}

void CNeroviaDev::setProperty(const QString &key, const QString &value)
{
    d->properties.insert(key.toUpper(), value);
}

QMap<QString, QString> CNeroviaDev::properties() const
{
    return d->properties;
}

bool CNeroviaDev::isOperational() const
{
    return d->operational;
}

bool CNeroviaDev::isPasswordProtected() const
{
    if (!d->operational)
        return false;
    return d->infoIncomplete || !d->properties.contains(QStringLiteral("_BUILD"));
}

bool CNeroviaDev::isAccessGranted() const
{
    return d->accessGranted;
}

bool CNeroviaDev::isFactoryConfig() const
{
    return property(QStringLiteral("CONF_DATE")).isEmpty();
}

CIpAddress CNeroviaDev::ipAddress(int i) const
{
    if (i < 0 || i >= d->ipAddresses.count())
        return CIpAddress();
    return d->ipAddresses.at(i);
}

CIpAddressList CNeroviaDev::ipAddresses() const
{
    return d->ipAddresses;
}

const CIpInterface &CNeroviaDev::interface() const
{
    return d->interface;
}

void CNeroviaDev::setInterface(const CIpInterface &intf)
{
    d->interface = intf;
    d->result.clear();
    // With DHCP on the host side the device may first have to hand the host a new address.
    d->extraWait = intf.dhcpEnabled() ? DhcpExtraWaitMs : 0;
    d->bootLoaderWait = qMax(d->extraWait, BootLoaderWaitMs);
    d->startupWait = d->extraWait + StartupWaitMs;
    d->upgradeTotal = d->extraWait + UpgradeTotalMs;
}

void CNeroviaDev::slotInterfaceRemoved(const CIpInterface &intf)
{
    if (intf.index() == d->interface.index())
        d->interface = CIpInterface::nullInterface();
}

int CNeroviaDev::mdapVersion() const
{
    return d->mdapVersion;
}

void CNeroviaDev::setMdapVersion(int version)
{
    d->mdapVersion = static_cast<quint8>(version & 0xFF);
}

int CNeroviaDev::bootLoaderWaitTime() const
{
    return d->bootLoaderWait;
}

int CNeroviaDev::startupWaitTime() const
{
    return d->startupWait;
}

int CNeroviaDev::transferTime() const
{
    return TransferTimeMs;
}

int CNeroviaDev::flashTime() const
{
    return d->flashTime;
}

CNeroviaDev::State CNeroviaDev::state() const
{
    return d->state;
}

CNeroviaDev::Action CNeroviaDev::action() const
{
    return d->action;
}

QString CNeroviaDev::result() const
{
    return d->result;
}

bool CNeroviaDev::parseInfo(const QString &text)
{
    const QStringList lines = text.trimmed().split(QStringLiteral("\r\n"));
    if (lines.isEmpty())
        return false;
    for (const QString &line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            qCDebug(lcDevice) << "INFO reply of" << d->antId << "has a line without colon";
            return false;
        }
        const QString key = line.left(colon).trimmed().toUpper();
        QString value = line.mid(colon + 1).trimmed();
        if (value.isNull())
            value = QLatin1String("");
        d->properties.insert(key, value);
    }
    d->rebuildAddresses();
    return true;
}
