#include "neroviadev.h"

#include "businesslog_p.h"
#include "cassert.h"
#include "coredumpguard.h"
#include "ipmonitor.h"
#include "mdaprequest.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimerEvent>

namespace {

// The image transfer itself is given a fixed share of the upgrade budget.
constexpr int TransferTimeMs = 20000;
constexpr int DhcpExtraWaitMs = 90000;
constexpr int BootLoaderWaitMs = 20000;
constexpr int StartupWaitMs = 110000;
constexpr int UpgradeTotalMs = 150000;
constexpr int TickMs = 1000;
constexpr int DefaultDetectTimeoutMs = 10000;
constexpr int RestartBudgetMs = 45000;
constexpr int SearchMdapVersion = 11;
// Both lists use LF CR as line end.
const char *const ListLineEnd = "\n\r";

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

// Peer text made safe for the log: printable characters only, and not too much of it.
QString clean(const QString &text)
{
    QString out;
    for (const QChar c : text.left(64))
        out += c.isPrint() ? c : QLatin1Char('?');
    return out;
}

QStringList replyLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.trimmed().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines.append(line.trimmed());
    return lines;
}

QString xmlList(const char *listTag, const char *entryTag, const QStringList &entries)
{
    const QString end = QLatin1String(ListLineEnd);
    QString text = QStringLiteral("<?xml version=\"1.0\"?>") + end + QStringLiteral("<data>") + end
        + QLatin1Char('<') + QLatin1String(listTag) + QLatin1Char('>') + end;
    for (const QString &entry : entries)
        text += QLatin1Char('<') + QLatin1String(entryTag) + QLatin1Char('>') + entry
            + QStringLiteral("</") + QLatin1String(entryTag) + QLatin1Char('>') + end;
    text += QStringLiteral("</") + QLatin1String(listTag) + QLatin1Char('>') + end
        + QStringLiteral("</data>") + end;
    return text;
}

QString configList(const QString &text)
{
    QStringList files;
    for (const QString &line : replyLines(text)) {
        // The factory templates follow; they are no files of the user's.
        if (line.contains(QLatin1String("Factory")))
            break;
        if (line.contains(QLatin1String(".tpl")) || line.contains(QLatin1String(".ini")))
            files.append(line);
    }
    return xmlList("configList", "file", files);
}

QString languageList(const QString &text)
{
    QStringList codes;
    for (const QString &line : replyLines(text)) {
        if (line.startsWith(QLatin1String("??")) || line.contains(QLatin1String("CODE")))
            continue;
        codes.append(line.left(2));
    }
    return xmlList("languageList", "language", codes);
}

// "1.2" gives 12; the start line's version when the header is absent or empty.
int replyMdapVersion(const CMdapReply &reply)
{
    const QString header = reply.header(QStringLiteral("MDAP-VERSION"));
    if (header.isEmpty())
        return reply.mdapVersion();
    return QString(header).remove(QLatin1Char('.')).toInt() & 0xFF;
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
        peerAddress = other.peerAddress;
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
        searchIntervalMs = other.searchIntervalMs;
        tickIntervalMs = other.tickIntervalMs;
        replyTimeoutMs = other.replyTimeoutMs;
    }

    void rebuildAddresses();

    void setState(CNeroviaDev::State newState);
    bool begin(CNeroviaDev::Action newAction);
    CNeroviaDev::Action finish();
    void ensureClient();
    void deleteBootLoaderClient();
    void releaseAll();
    CMdapRequest request(int method) const;
    bool send(const CMdapRequest &request);
    bool sendCli(CNeroviaDev::Action newAction, const QString &command);
    void search(bool repeat);
    bool reportProgress(int done, int total);
    void fail(CNeroviaDev::Error error, const QString &details);
    void killTimer(int &id);

    CNeroviaDev *const owner;
    CMdapClient *mdapClient = nullptr;
    // Exists only while a detect, restart or upgrade runs.
    CBootLoaderClient *bootLoaderClient = nullptr;
    CIpMonitor *ipMonitor = nullptr;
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
    QHostAddress peerAddress;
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
    // The clock behind the timers; only tests change them.
    int searchIntervalMs = CNeroviaDev::SearchIntervalMs;
    int tickIntervalMs = TickMs;
    int replyTimeoutMs = 0;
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

void CNeroviaDevPrivate::setState(CNeroviaDev::State newState)
{
    if (state == newState)
        return;
    state = newState;
    owner->emitSignal(&CNeroviaDev::stateChanged, newState);
}

bool CNeroviaDevPrivate::begin(CNeroviaDev::Action newAction)
{
    action = newAction;
    result = QLatin1String("");
    if (newAction == CNeroviaDev::ActionDetect || newAction == CNeroviaDev::ActionRestart
        || newAction == CNeroviaDev::ActionUpgrade) {
        deleteBootLoaderClient();
        bootLoaderClient = new CBootLoaderClient;
        // Where INFO or the bootloader told the hardware address, no other host can pose as
        // the device by sending its identifier.
        bootLoaderClient->setDeviceHardwareAddress(
            antId, CMacAddress::fromString(properties.value(QStringLiteral("_MACADDR"))));
        QObject::connect(bootLoaderClient, &CBootLoaderClient::downloadAddressAssigned, owner,
            &CNeroviaDev::slotBootLoaderAddressAssigned);
        QObject::connect(bootLoaderClient, &CBootLoaderClient::downloadStarted, owner,
            &CNeroviaDev::slotBootLoaderDownloadStarted);
        QObject::connect(bootLoaderClient, &CBootLoaderClient::downloadFinished, owner,
            &CNeroviaDev::slotBootLoaderDownloadFinished);
        QObject::connect(bootLoaderClient, &CBootLoaderClient::downloadFailed, owner,
            &CNeroviaDev::slotBootLoaderDownloadFailed);
        QObject::connect(bootLoaderClient, &CBootLoaderClient::downloadProgress, owner,
            &CNeroviaDev::slotBootLoaderProgress);
        QObject::connect(bootLoaderClient, &CBootLoaderClient::foundDevice, owner,
            &CNeroviaDev::slotBootLoaderFoundDevice);
        QObject::connect(bootLoaderClient, &CBootLoaderClient::downloadRequestReceived, owner,
            &CNeroviaDev::slotBootLoaderRequestReceived);
    }
    setState(CNeroviaDev::StateBusy);
    return true;
}

void CNeroviaDevPrivate::killTimer(int &id)
{
    if (id != 0)
        owner->killTimer(id);
    id = 0;
}

CNeroviaDev::Action CNeroviaDevPrivate::finish()
{
    const CNeroviaDev::Action ran = action;
    action = CNeroviaDev::ActionNone;
    setState(CNeroviaDev::StateIdle);
    deleteBootLoaderClient();
    killTimer(searchTimer);
    killTimer(detectTimer);
    killTimer(restartTimer);
    killTimer(upgradeTimer);
    return ran;
}

void CNeroviaDevPrivate::deleteBootLoaderClient()
{
    if (!bootLoaderClient)
        return;
    CBootLoaderClient *client = bootLoaderClient;
    bootLoaderClient = nullptr;
    QObject::disconnect(client, nullptr, owner, nullptr);
    client->stopSearch();
    client->stopDownload();
    // May be inside one of its own signals.
    client->safeDelete();
}

// The clients, monitor, timers and running action: what a copy never takes over.
void CNeroviaDevPrivate::releaseAll()
{
    action = CNeroviaDev::ActionNone;
    state = CNeroviaDev::StateIdle;
    deleteBootLoaderClient();
    killTimer(searchTimer);
    killTimer(detectTimer);
    killTimer(restartTimer);
    killTimer(upgradeTimer);
    if (mdapClient) {
        QObject::disconnect(mdapClient, nullptr, owner, nullptr);
        mdapClient->safeDelete();
        mdapClient = nullptr;
    }
    if (ipMonitor) {
        QObject::disconnect(ipMonitor, nullptr, owner, nullptr);
        ipMonitor->safeDelete();
        ipMonitor = nullptr;
    }
}

void CNeroviaDevPrivate::ensureClient()
{
    if (mdapClient)
        return;
    mdapClient = new CMdapClient(mdapVersion);
    mdapClient->setReplyTimeout(replyTimeoutMs);
    QObject::connect(
        mdapClient, &CMdapClient::deviceFound, owner, &CNeroviaDev::slotMdapDeviceFound);
    QObject::connect(
        mdapClient, &CMdapClient::requestFinished, owner, &CNeroviaDev::slotMdapRequestFinished);
    QObject::connect(
        mdapClient, &CMdapClient::requestProgress, owner, &CNeroviaDev::slotMdapRequestProgress);
    QObject::connect(
        mdapClient, &CMdapClient::requestFailed, owner, &CNeroviaDev::slotMdapRequestFailed);
    ipMonitor = new CIpMonitor;
    QObject::connect(
        ipMonitor, &CIpMonitor::interfaceRemoved, owner, &CNeroviaDev::slotInterfaceRemoved);
}

CMdapRequest CNeroviaDevPrivate::request(int method) const
{
    CMdapRequest r(method, mdapVersion);
    r.setToAnt(antId);
    r.setCredentials(userId, password);
    return r;
}

bool CNeroviaDevPrivate::send(const CMdapRequest &r)
{
    ensureClient();
    qCDebug(lcDevice) << "Sending" << methodName(r.method()) << "to" << clean(antId);
    mdapClient->setPeerAddress(peerAddress);
    if (mdapClient->sendRequest(r))
        return true;
    // The client still carries an earlier request (one that abort() left behind).
    qCDebug(lcDevice) << "Request to" << clean(antId) << "refused by the client";
    finish();
    return false;
}

bool CNeroviaDevPrivate::sendCli(CNeroviaDev::Action newAction, const QString &command)
{
    if (state != CNeroviaDev::StateIdle)
        return false;
    begin(newAction);
    CMdapRequest r = request(CMdapHeader::ExecCli);
    r.setCliCommand(command);
    return send(r);
}

void CNeroviaDevPrivate::search(bool repeat)
{
    ensureClient();
    // A search carries no credentials: it goes to every device on the link.
    CMdapRequest r(CMdapHeader::AntSearch, SearchMdapVersion);
    r.setToAnt(antId);
    mdapClient->sendRequest(r);
    if (repeat && searchTimer == 0)
        searchTimer = owner->startTimer(searchIntervalMs);
}

bool CNeroviaDevPrivate::reportProgress(int done, int total)
{
    if (action == CNeroviaDev::ActionNone)
        return false;
    int percentage = 0;
    switch (action) {
    case CNeroviaDev::ActionDetect:
        detectDone = done;
        percentage = detectTimeout > 0 ? int(qint64(done) * 100 / detectTimeout) : 100;
        break;
    case CNeroviaDev::ActionRestart:
        restartDone = done;
        percentage = int(qint64(done) * 100 / (extraWait + RestartBudgetMs));
        break;
    case CNeroviaDev::ActionUpgrade:
        upgradeDone = done;
        if (total > 0)
            upgradeTotal = total;
        percentage = upgradeTotal > 0 ? int(qint64(done) * 100 / upgradeTotal) : 100;
        break;
    default:
        owner->emitSignal(&CNeroviaDev::actionProgress, action, done, total);
        return done < total;
    }
    owner->emitSignal(&CNeroviaDev::actionProgress, action, percentage, 100);
    return percentage < 100;
}

void CNeroviaDevPrivate::fail(CNeroviaDev::Error error, const QString &details)
{
    const CNeroviaDev::Action ran = finish();
    qCDebug(lcDevice) << "Action" << ran << "of" << clean(antId) << "failed:" << error
                      << clean(details);
    owner->emitSignal(&CNeroviaDev::actionFailed, ran, error, details);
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
    // A fresh record: whatever this object was doing ends silently.
    d->releaseAll();
    d->copyRecord(*other.d);
    setObjectName(other.objectName());
    return *this;
}

CNeroviaDev::~CNeroviaDev()
{
    died();
    d->releaseAll();
}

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
    if (!password.isEmpty())
        CCoreDumpGuard::passwordHeld();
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

QHostAddress CNeroviaDev::peerAddress() const
{
    return d->peerAddress;
}

void CNeroviaDev::setPeerAddress(const QHostAddress &address)
{
    d->peerAddress = address;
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

void CNeroviaDev::setSearchInterval(int ms)
{
    d->searchIntervalMs = qMax(1, ms);
}

int CNeroviaDev::searchInterval() const
{
    return d->searchIntervalMs;
}

void CNeroviaDev::setTickInterval(int ms)
{
    d->tickIntervalMs = qMax(1, ms);
}

int CNeroviaDev::tickInterval() const
{
    return d->tickIntervalMs;
}

void CNeroviaDev::setReplyTimeout(int ms)
{
    d->replyTimeoutMs = qMax(0, ms);
    if (d->mdapClient)
        d->mdapClient->setReplyTimeout(d->replyTimeoutMs);
}

int CNeroviaDev::replyTimeout() const
{
    return d->replyTimeoutMs;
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

void CNeroviaDev::setBootLoaderProperties(const CBootLoaderDevice &device)
{
    setProperty(QStringLiteral("_BOARD_NAME"), device.boardName());
    setProperty(QStringLiteral("_BUILD"), device.build());
    setProperty(QStringLiteral("_MACADDR"), device.macAddress().toString());
    setProperty(QStringLiteral("_VERSION_SEA"), device.seaVersionText());
    setProperty(QStringLiteral("_VERSION_BOOTLOADER"), device.bootLoaderVersionText());
    const quint8 flags = device.flags();
    setProperty(QStringLiteral("_BOOTL_FLAGS"), QString::number(flags));
    static const struct
    {
        quint8 bit;
        const char *key;
    } reasons[] = {
        {0x01, "_BOOTL_REQUEST_CLI"},
        {0x40, "_BOOTL_REQUEST_BUTTON"},
        {0x02, "_BOOTL_INVALID_DOWNLOAD"},
        {0x04, "_BOOTL_NO_OPER_SOFTWARE"},
        {0x08, "_BOOTL_FLASHING_FAILED"},
        {0x10, "_BOOTL_INVALID_RIP"},
        {0x20, "_BOOTL_OPER_STARTUP_FAILED"},
    };
    for (const auto &reason : reasons) {
        if (flags & reason.bit)
            setProperty(QLatin1String(reason.key), QStringLiteral("1"));
    }
    d->accessGranted = true;
}

void CNeroviaDev::died()
{
    if (d->action == ActionNone)
        return;
    d->fail(ErrorDeviceDied, QStringLiteral("Device died"));
}

bool CNeroviaDev::detect(int timeoutMs)
{
    if (d->state != StateIdle)
        return false;
    d->detectTimeout = timeoutMs != 0 ? timeoutMs : DefaultDetectTimeoutMs;
    d->begin(ActionDetect);
    d->search(true);
    d->bootLoaderClient->startSearch();
    d->detectTimer = startTimer(d->tickIntervalMs);
    d->reportProgress(0, 0);
    return true;
}

bool CNeroviaDev::getInfo()
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionGetInfo);
    return d->send(d->request(CMdapHeader::Info));
}

bool CNeroviaDev::authenticate(const QString &user, const QString &password)
{
    if (d->state != StateIdle)
        return false;
    d->userId = user;
    if (!password.isEmpty())
        CCoreDumpGuard::passwordHeld();
    d->password = password;
    d->begin(ActionAuthenticate);
    return d->send(d->request(CMdapHeader::Info));
}

bool CNeroviaDev::saveConfig()
{
    return d->sendCli(ActionSaveConfig, QStringLiteral("config save"));
}

bool CNeroviaDev::listConfigs(bool templates)
{
    if (d->state != StateIdle || tpVersionNumber() < 12)
        return false;
    return d->sendCli(ActionListConfigs,
        templates ? QStringLiteral("config list templates=yes") : QStringLiteral("config list"));
}

bool CNeroviaDev::uploadFile(const QString &name, const QByteArray &data)
{
    if (d->state != StateIdle || d->mdapVersion < 12)
        return false;
    d->begin(ActionUploadFile);
    CMdapRequest r = d->request(CMdapHeader::UploadFile);
    r.setUploadData(name, data);
    return d->send(r);
}

bool CNeroviaDev::uploadFile(const QString &name, const QString &content)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionUploadFile);
    CMdapRequest r = d->request(CMdapHeader::UploadFile);
    r.setUploadContent(name, content);
    return d->send(r);
}

bool CNeroviaDev::downloadFile(const QString &name)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionDownloadFile);
    CMdapRequest r = d->request(CMdapHeader::DownloadFile);
    r.setFileName(name);
    return d->send(r);
}

bool CNeroviaDev::downloadFileBase64(const QString &name)
{
    if (d->state != StateIdle || d->mdapVersion < 12)
        return false;
    d->begin(ActionDownloadFileBase64);
    CMdapRequest r = d->request(CMdapHeader::DownloadFile);
    r.setFileName(name);
    r.setEncBase64(true);
    return d->send(r);
}

bool CNeroviaDev::getHttp(const QString &path)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionGetHttp);
    CMdapRequest r = d->request(CMdapHeader::GetHttp);
    r.setFileName(path);
    return d->send(r);
}

bool CNeroviaDev::listLanguages()
{
    if (d->state != StateIdle || tpVersionNumber() < 12)
        return false;
    return d->sendCli(ActionListLanguages, QStringLiteral("language list"));
}

bool CNeroviaDev::loadConfig()
{
    return d->sendCli(ActionLoadConfig, QStringLiteral("config load load_ip=yes persistent=yes"));
}

bool CNeroviaDev::restart(bool upgradeMode)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionRestart);
    d->setState(StateRestarting);
    d->restartTimer = startTimer(d->tickIntervalMs);
    d->reportProgress(0, 0);
    CMdapRequest r = d->request(CMdapHeader::ExecCli);
    r.setCliCommand(
        upgradeMode ? QStringLiteral("software upgrade") : QStringLiteral("system reboot"));
    return d->send(r);
}

bool CNeroviaDev::loadDefaults()
{
    return d->sendCli(ActionLoadDefaults, QStringLiteral("config load defaults=yes"));
}

bool CNeroviaDev::upgrade(const QString &imageFile)
{
    if (d->state != StateIdle)
        return false;
    // Once "software upgrade" is sent the device waits in its bootloader for an image; without
    // a readable one it would stay there.
    QFile image(imageFile);
    if (!QFileInfo(imageFile).isFile() || !image.open(QIODevice::ReadOnly)) {
        qCWarning(lcDevice) << "upgrade refused: cannot read the image" << imageFile;
        return false;
    }
    d->imageFile = imageFile;
    d->begin(ActionUpgrade);
    d->setState(StateEnteringUpgradeMode);
    d->upgradeTimer = startTimer(d->tickIntervalMs);
    d->reportProgress(0, d->extraWait + UpgradeTotalMs);
    CMdapRequest r = d->request(CMdapHeader::ExecCli);
    r.setCliCommand(QStringLiteral("software upgrade"));
    if (!d->send(r))
        return false;
    // The bootloader asks for its address within seconds, while the command is still being
    // resent into the device's silence. Listening from now on lets it be answered on its
    // second request; the wait for its first one only counts once the command is over.
    d->bootLoaderClient->startDownload(d->antId, d->imageFile, d->bootLoaderWait);
    return true;
}

bool CNeroviaDev::execSoap(const QString &soapAction, const QString &body)
{
    if (d->state != StateIdle)
        return false;
    d->begin(ActionExecSoap);
    CMdapRequest r = d->request(CMdapHeader::ExecSoap);
    r.setSoapAction(soapAction, body);
    return d->send(r);
}

bool CNeroviaDev::execCli(const QString &command)
{
    return d->sendCli(ActionExecCli, command);
}

void CNeroviaDev::abort()
{
    if (d->action == ActionNone)
        return;
    d->finish();
}

void CNeroviaDev::slotMdapRequestFinished(
    const CMdapReply &reply, const CIpInterface &intf, const QString &text, const QByteArray &bytes)
{
    d->operational = true;
    d->accessGranted = true;
    if (d->peerAddress.isNull())
        d->peerAddress = reply.sourceAddress();
    qCDebug(lcDevice) << "Reply to method" << reply.method() << "from" << clean(d->antId);
    if (d->action == ActionNone)
        return;
    // The device may acknowledge "software upgrade" before it restarts. That is no finished
    // upgrade: go on as if it had gone silent, and let the bootloader wait decide.
    if (d->state == StateEnteringUpgradeMode) {
        slotMdapRequestFailed(CMdapClient::RetriesExhausted, QStringLiteral("acknowledged"));
        return;
    }
    switch (reply.method()) {
    case CMdapHeader::Info:
    case CMdapHeader::ExecCli:
    case CMdapHeader::DownloadFile:
    case CMdapHeader::GetHttp:
    case CMdapHeader::ExecSoap:
        d->result = text;
        break;
    default:
        break;
    }
    if (d->action == ActionListConfigs)
        d->result = configList(text);
    else if (d->action == ActionListLanguages)
        d->result = languageList(text);
    else if (d->action == ActionGetInfo || d->action == ActionAuthenticate) {
        if (parseInfo(text))
            d->infoIncomplete = false;
    }
    const Action ran = d->finish();
    if (d->interface.isNull())
        d->interface = intf;
    const QString result = d->result;
    emitSignal(&CNeroviaDev::actionFinished, ran, result, bytes);
}

void CNeroviaDev::slotMdapRequestProgress(int done, int total)
{
    if (d->action == ActionNone)
        return;
    d->reportProgress(done, total);
    emitSignal(&CNeroviaDev::fileTransferProgress, d->state, done, total);
}

void CNeroviaDev::slotMdapRequestFailed(CMdapClient::Error error, const QString &details)
{
    qCDebug(lcDevice) << "Request to" << clean(d->antId) << "failed:" << error << clean(details);
    if (d->action == ActionNone)
        return;
    if (d->state == StateEnteringUpgradeMode && error == CMdapClient::RetriesExhausted) {
        // The device has left its operational software; the download listens already.
        d->setState(StateWaitingForBootLoader);
        d->bootLoaderClient->renewDownloadWait();
        d->search(true);
        return;
    }
    if (d->state == StateRestarting && error == CMdapClient::RetriesExhausted) {
        d->setState(StateStartingUp);
        d->search(true);
        d->bootLoaderClient->startSearch();
        return;
    }
    QString text = CMdapClient::errorText(error);
    if (!details.isEmpty())
        text += QLatin1Char('[') + details + QLatin1Char(']');
    Error mapped = ErrorGeneral;
    switch (error) {
    case CMdapClient::AuthenticationFailed:
        mapped = ErrorAuthentication;
        d->accessGranted = false;
        break;
    case CMdapClient::FileOpenFailed:
        mapped = ErrorConfigFile;
        break;
    case CMdapClient::InvalidArgument:
    case CMdapClient::HostInternal:
    case CMdapClient::DeviceInternal:
    case CMdapClient::RetriesExhausted:
        mapped = ErrorDeviceDied;
        break;
    default:
        break;
    }
    d->fail(mapped, text);
}

void CNeroviaDev::slotMdapDeviceFound(const CMdapReply &reply, const CIpInterface &intf)
{
    if (reply.antId() != d->antId)
        return;
    d->operational = true;
    if (d->interface.isNull())
        d->interface = intf;
    // A device found again after a restart may answer from a new address.
    if (d->peerAddress.isNull() || d->action == ActionDetect || d->state == StateStartingUp)
        d->peerAddress = reply.sourceAddress();
    if (d->action == ActionDetect) {
        d->bootLoaderClient->stopSearch();
        d->finish();
        emitSignal(&CNeroviaDev::actionFinished, ActionDetect, QStringLiteral("operational"),
            QByteArray());
        return;
    }
    if (d->state != StateStartingUp)
        return;
    const Action ran = d->finish();
    if (ran == ActionUpgrade) {
        setMdapVersion(replyMdapVersion(reply));
        if (d->mdapClient)
            d->mdapClient->setMdapVersion(d->mdapVersion);
    }
    emitSignal(&CNeroviaDev::actionFinished, ran, QString(), QByteArray());
}

void CNeroviaDev::slotBootLoaderAddressAssigned()
{
    if (d->action != ActionUpgrade)
        return;
    d->operational = false;
    d->setState(StateTransferring);
    d->reportProgress(d->bootLoaderWait, 0);
}

void CNeroviaDev::slotBootLoaderDownloadStarted(const QString &) { }

void CNeroviaDev::slotBootLoaderDownloadFinished()
{
    if (d->action != ActionUpgrade)
        return;
    d->search(true);
    d->bootLoaderClient->startSearch();
    d->startupWait = d->extraWait + d->flashTime + StartupAfterFlashMs;
    d->reportProgress(d->bootLoaderWait + TransferTimeMs,
        d->extraWait + d->flashTime + d->bootLoaderWait + TransferTimeMs + StartupAfterFlashMs);
    d->setState(StateStartingUp);
}

qint64 CNeroviaDev::flashTimeMs(qint64 imageBytes)
{
    return (qMax<qint64>(imageBytes, 0) / 20480 + 10) * 1000;
}

CNeroviaDev::Error CNeroviaDev::bootLoaderDownloadError(
    CBootLoaderClient::Error error, QString *details, const QString &clientDetails)
{
    Error mapped = ErrorGeneral;
    QString text;
    switch (error) {
    case CBootLoaderClient::DeviceNotFound:
        mapped = ErrorDiscoveryTimeout;
        text = QStringLiteral("No response from bootloader");
        break;
    case CBootLoaderClient::SocketFailure:
        mapped = ErrorTransfer;
        break;
    case CBootLoaderClient::TransferTimeout:
        mapped = ErrorTransferTimeout;
        text = QStringLiteral("Timeout during image file transfer");
        break;
    case CBootLoaderClient::TransferFileError:
        mapped = ErrorImageFile;
        text = QStringLiteral("File error during image file transfer");
        break;
    case CBootLoaderClient::NoFreeAddress:
        mapped = ErrorNoFreeAddress;
        text = QStringLiteral("Unable to find free TCP/IP address.");
        break;
    case CBootLoaderClient::WrongFileRequested:
        // Not the image file's fault: the bootloader wants another name.
        mapped = ErrorTransfer;
        text = QStringLiteral("The device asked for the file \"%1\" instead of the image")
                   .arg(clientDetails);
        break;
    case CBootLoaderClient::TransferAborted:
        mapped = ErrorTransfer;
        text = QStringLiteral("The device ended the image transfer (TFTP %1)").arg(clientDetails);
        break;
    case CBootLoaderClient::ImageTooLarge:
        // The file is readable: TFTP cannot number that many blocks of the device's size.
        mapped = ErrorTransfer;
        text = QStringLiteral("The image is too large for the block size of %1 bytes that the "
                              "device asked for (at most 65535 blocks)")
                   .arg(clientDetails);
        break;
    default:
        break;
    }
    if (text.isEmpty())
        text = QStringLiteral("Bootloader download failed: ") + CBootLoaderClient::errorText(error);
    if (details)
        *details = text;
    return mapped;
}

void CNeroviaDev::slotBootLoaderDownloadFailed(CBootLoaderClient::Error error)
{
    if (d->action != ActionUpgrade)
        return;
    QString details;
    const Error mapped
        = bootLoaderDownloadError(error, &details, d->bootLoaderClient->errorDetails());
    d->fail(mapped, details);
}

void CNeroviaDev::slotBootLoaderProgress(int done, int total)
{
    if (d->action != ActionUpgrade)
        return;
    if (done == total)
        d->flashTime = int(flashTimeMs(total));
    const double share = total > 0 ? double(done) / double(total) : 0.0;
    d->reportProgress(d->bootLoaderWait + int(share * TransferTimeMs), 0);
    emitSignal(&CNeroviaDev::fileTransferProgress, d->state, done, total);
}

void CNeroviaDev::slotBootLoaderFoundDevice(const CBootLoaderDevice &device)
{
    if (device.id() != d->antId)
        return;
    d->operational = false;
    if (d->state == StateStartingUp) {
        setBootLoaderProperties(device);
        d->fail(ErrorStartup, QStringLiteral("Unexpected bootloader discovery"));
        return;
    }
    if (d->action == ActionDetect) {
        // Its flags say why it runs the bootloader now, which may differ from before (an
        // image it refused, for one).
        setBootLoaderProperties(device);
        d->bootLoaderClient->stopSearch();
        d->finish();
        emitSignal(
            &CNeroviaDev::actionFinished, ActionDetect, QStringLiteral("bootloader"), QByteArray());
    }
}

void CNeroviaDev::slotBootLoaderRequestReceived()
{
    if (d->action != ActionUpgrade || d->state != StateEnteringUpgradeMode)
        return;
    // The bootloader runs: no answer to the command can come any more. Closing the client
    // ends its resends without a signal; the search opens it again.
    qCDebug(lcDevice) << "Bootloader of" << clean(d->antId) << "asks: command resends end";
    if (d->mdapClient)
        d->mdapClient->close();
    d->setState(StateWaitingForBootLoader);
    d->search(true);
}

void CNeroviaDev::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == 0)
        return;
    if (id == d->searchTimer) {
        d->search(false);
    } else if (id == d->detectTimer) {
        if (!d->reportProgress(d->detectDone + TickMs, 0))
            d->fail(ErrorDiscoveryTimeout, QString());
    } else if (id == d->restartTimer) {
        if (!d->reportProgress(d->restartDone + TickMs, 0))
            d->fail(ErrorDiscoveryTimeout, QString());
    } else if (id == d->upgradeTimer) {
        // While the command runs the device has not gone silent yet.
        if (d->state == StateEnteringUpgradeMode && d->bootLoaderClient)
            d->bootLoaderClient->renewDownloadWait();
        if (!d->reportProgress(d->upgradeDone + TickMs, 0))
            d->fail(ErrorDiscoveryTimeout, QString());
    } else {
        CObject::timerEvent(event);
    }
}
