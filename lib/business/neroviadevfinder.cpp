#include "neroviadevfinder.h"

#include "addresslease.h"
#include "businesslog_p.h"
#include "cassert.h"
#include "deviceproperties.h"
#include "ipconfig.h"
#include "mdapclient.h"
#include "mdaprequest.h"

#include <QMap>
#include <QStringList>
#include <QTimerEvent>

#include <algorithm>

namespace {

// StateNew never comes back: after the first start() the state only moves between running and
// stopped, and the clients built by prepare() are reused.
enum FinderState { StateNew = 0, StatePrepared = 1, StateRunning = 2, StateStopped = 3 };

// Every fourth tick the devices that did not answer since the last check are dropped.
constexpr int TicksPerCheck = 4;

// Shared by every finder and never reset, like the check period it drives.
int g_tickCounter = 0;

// Cuts the text to 64 characters and turns each unprintable one into a question mark, so that a
// line break in it cannot split a log entry.
QString clean(const QString &text)
{
    QString out;
    for (const QChar c : text.left(64))
        out += c.isPrint() ? c : QLatin1Char('?');
    return out;
}

} // namespace

class CNeroviaDevFinderPrivate
{
public:
    struct Entry
    {
        // Held by pointer so that the device can be moved out and outlive its entry while
        // deviceDied is delivered.
        std::unique_ptr<CNeroviaDev> device;
        bool seen = false;
    };

    explicit CNeroviaDevFinderPrivate(CNeroviaDevFinder *owner)
        : owner(owner)
    { }

    void prepare();
    void search();
    void addOrUpdate(const CNeroviaDev &device);
    void reportDied(std::unique_ptr<CNeroviaDev> device);
    void lookForPortsWithoutAddress();
    void giveTemporaryAddress(const CIpInterface &port);
    void dropTemporaryAddresses();

    CNeroviaDevFinder *const owner;
    int state = StateNew;
    std::unique_ptr<CMdapClient> mdapClient;
    std::unique_ptr<CMdapClient> mdapClient10;
    std::unique_ptr<CBootLoaderClient> bootLoaderClient;
    int timerId = 0;
    std::map<QString, Entry> devices;
    QString antIdFilter;
    bool searchBootLoader = false;
    bool searchMdap10 = false;
    int deviceSearchIntervalMs = CNeroviaDev::SearchIntervalMs;
    QList<CIpInterface> portsWithoutAddress;
    bool giveTemporaryAddresses = false;
    // The temporary addresses of this run, and the ports tried in it.
    std::vector<std::shared_ptr<CAddressLease>> leases;
    QStringList portsTried;
};

void CNeroviaDevFinderPrivate::giveTemporaryAddress(const CIpInterface &port)
{
    const QString name = port.adapterName();
    if (portsTried.contains(name))
        return;
    portsTried.append(name);
    std::shared_ptr<CAddressLease> lease = CAddressLease::share(name);
    if (!lease->isHeld()) {
        Q_EMIT owner->temporaryAddressRefused(name, lease->errorString());
        return;
    }
    // Lost while the finder runs: the port is looked at again at the next check.
    QObject::connect(lease.get(), &CAddressLease::lost, owner, [this, name] {
        portsTried.removeAll(name);
        leases.erase(std::remove_if(
                         leases.begin(), leases.end(), [&](const auto &l) { return !l->isHeld(); }),
            leases.end());
    });
    leases.push_back(lease);
    qCInfo(lcFinder).noquote() << "Port" << clean(name) << "got the temporary address"
                               << lease->address().toString(true);
    Q_EMIT owner->temporaryAddressGiven(name, lease->address());
}

void CNeroviaDevFinderPrivate::dropTemporaryAddresses()
{
    for (const std::shared_ptr<CAddressLease> &lease : leases)
        lease->disconnect(owner);
    // The devices found on these ports keep their own shares.
    leases.clear();
    portsTried.clear();
}

void CNeroviaDevFinderPrivate::lookForPortsWithoutAddress()
{
    QList<CIpInterface> found;
    const CIpHostConfig config = CIpConfig().readHostConfig();
    for (const CIpInterface &intf : config.interfaces()) {
        // A port that has its temporary address from another part of the program already (a
        // device found there earlier keeps it) is one of this search's too.
        const bool leased = CAddressLease::shared(intf.adapterName()) != nullptr;
        if (!intf.isPortWithoutAddress() && !(leased && giveTemporaryAddresses))
            continue;
        if (giveTemporaryAddresses) {
            giveTemporaryAddress(intf);
            // A receiver may have stopped the finder.
            if (state != StateRunning)
                return;
            if (CAddressLease::shared(intf.adapterName()))
                continue;
        }
        found.append(intf);
    }
    QList<int> before, now;
    for (const CIpInterface &intf : std::as_const(portsWithoutAddress))
        before.append(intf.index());
    for (const CIpInterface &intf : std::as_const(found)) {
        now.append(intf.index());
        if (!before.contains(intf.index()))
            qCInfo(lcFinder).noquote()
                << "Port" << clean(intf.adapterName())
                << "is up with a cable but has no IPv4 address: nothing is heard there until it "
                   "has one";
    }
    portsWithoutAddress = found;
    if (before != now)
        Q_EMIT owner->portsWithoutAddressChanged();
}

// Runs only from StateNew, which is why the search flags must be set before the first start().
void CNeroviaDevFinderPrivate::prepare()
{
    mdapClient = std::make_unique<CMdapClient>(11);
    QObject::connect(mdapClient.get(), &CMdapClient::deviceFound, owner,
        &CNeroviaDevFinder::slotMdapDeviceFound);
    if (searchMdap10) {
        mdapClient10 = std::make_unique<CMdapClient>(10);
        QObject::connect(mdapClient10.get(), &CMdapClient::deviceFound, owner,
            &CNeroviaDevFinder::slotMdapDeviceFound);
    }
    if (searchBootLoader && !bootLoaderClient) {
        bootLoaderClient = std::make_unique<CBootLoaderClient>();
        QObject::connect(bootLoaderClient.get(), &CBootLoaderClient::foundDevice, owner,
            &CNeroviaDevFinder::slotBootLoaderFoundDevice);
        QObject::connect(bootLoaderClient.get(), &CBootLoaderClient::startSearchFailed, owner,
            &CNeroviaDevFinder::slotBootLoaderStartSearchFailed);
    }
    state = StatePrepared;
}

void CNeroviaDevFinderPrivate::search()
{
    if (mdapClient)
        mdapClient->sendRequest(CMdapRequest(CMdapHeader::AntSearch, 11));
    if (mdapClient10)
        mdapClient10->sendRequest(CMdapRequest(CMdapHeader::AntSearch, 10));
}

// Takes the device over, so the reference handed to the receivers stays valid even when one of
// them clears the map through stop().
void CNeroviaDevFinderPrivate::reportDied(std::unique_ptr<CNeroviaDev> device)
{
    device->died();
    Q_EMIT owner->deviceDied(*device);
}

void CNeroviaDevFinderPrivate::addOrUpdate(const CNeroviaDev &device)
{
    if (!antIdFilter.isEmpty() && !device.antId().contains(antIdFilter))
        return;
    const auto it = devices.find(device.antId());
    if (it == devices.end()) {
        Entry &entry = devices[device.antId()];
        entry.device = std::make_unique<CNeroviaDev>(device);
        entry.seen = true;
        qCDebug(lcFinder) << "Found" << clean(device.antId());
        // Passes on the caller's copy, not the stored one, which a receiver would destroy by
        // stopping the finder.
        Q_EMIT owner->deviceFound(device);
        return;
    }
    const CNeroviaDev &stored = *it->second.device;
    if (stored.isOperational() != device.isOperational()
        || stored.isAccessGranted() != device.isAccessGranted()) {
        std::unique_ptr<CNeroviaDev> old = std::move(it->second.device);
        devices.erase(it);
        qCDebug(lcFinder) << "Changed mode:" << clean(device.antId());
        reportDied(std::move(old));
        Q_EMIT owner->deviceFound(device);
        // A receiver may have stopped the finder, which forgets every device.
        if (state != StateRunning)
            return;
        Entry &entry = devices[device.antId()];
        entry.device = std::make_unique<CNeroviaDev>(device);
        entry.seen = true;
        return;
    }
    // Only the mark is renewed; the stored device keeps the values of the answer that created it.
    it->second.seen = true;
}

CNeroviaDevFinder::CNeroviaDevFinder()
    : QObject(nullptr)
    , d(new CNeroviaDevFinderPrivate(this))
{ }

CNeroviaDevFinder::~CNeroviaDevFinder()
{
    CASSERT(d != nullptr);
    if (d->timerId != 0)
        killTimer(d->timerId);
}

void CNeroviaDevFinder::setSearchBootLoader(bool on)
{
    CASSERT(d->state == StateNew);
    d->searchBootLoader = on;
}

void CNeroviaDevFinder::setGiveTemporaryAddresses(bool on)
{
    d->giveTemporaryAddresses = on;
    if (!on)
        d->dropTemporaryAddresses();
}

void CNeroviaDevFinder::setSearchMdap10(bool on)
{
    CASSERT(d->state == StateNew);
    d->searchMdap10 = on;
}

// Applies to answers as they arrive, and an empty filter lets every device pass. A listed device
// that no longer matches is not marked as seen any more, so a later check reports it dead.
void CNeroviaDevFinder::setAntIdFilter(const QString &filter)
{
    d->antIdFilter = filter;
}

// Values below 1 become 1. Devices already listed keep their interval, and the finder's own timer
// follows the argument of start() instead.
void CNeroviaDevFinder::setDeviceSearchInterval(int ms)
{
    d->deviceSearchIntervalMs = qMax(1, ms);
}

int CNeroviaDevFinder::deviceSearchInterval() const
{
    return d->deviceSearchIntervalMs;
}

void CNeroviaDevFinder::start(int intervalMs)
{
    if (d->state == StateNew)
        d->prepare();
    if (d->bootLoaderClient)
        d->bootLoaderClient->startSearch();
    d->search();
    if (d->timerId != 0)
        killTimer(d->timerId);
    d->timerId = startTimer(intervalMs);
    d->state = StateRunning;
    Q_EMIT started();
    if (d->state == StateRunning)
        d->lookForPortsWithoutAddress();
}

void CNeroviaDevFinder::stop()
{
    if (d->timerId != 0)
        killTimer(d->timerId);
    d->timerId = 0;
    if (d->state != StateRunning)
        return;
    if (d->bootLoaderClient)
        d->bootLoaderClient->stopSearch();
    if (d->mdapClient)
        d->mdapClient->close();
    if (d->mdapClient10)
        d->mdapClient10->close();
    d->state = StateStopped;
    d->devices.clear();
    d->dropTemporaryAddresses();
    Q_EMIT stopped();
}

bool CNeroviaDevFinder::isRunning() const
{
    return d->state == StateRunning;
}

QList<CIpInterface> CNeroviaDevFinder::portsWithoutAddress() const
{
    return d->portsWithoutAddress;
}

QList<CNeroviaDevFinder::TemporaryAddress> CNeroviaDevFinder::temporaryAddresses() const
{
    QList<TemporaryAddress> out;
    for (const std::shared_ptr<CAddressLease> &lease : d->leases) {
        if (lease->isHeld())
            out.append({lease->port(), lease->address()});
    }
    return out;
}

bool CNeroviaDevFinder::checkPorts()
{
    CBootLoaderClient client;
    return client.checkPorts();
}

void CNeroviaDevFinder::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != d->timerId || d->timerId == 0) {
        QObject::timerEvent(event);
        return;
    }
    if (++g_tickCounter >= TicksPerCheck) {
        g_tickCounter = 0;
        // A receiver of deviceDied may stop the finder; walk a snapshot of the silent ones.
        QStringList silent;
        for (const auto &[antId, entry] : d->devices) {
            if (!entry.seen)
                silent.append(antId);
        }
        for (const QString &antId : silent) {
            const auto it = d->devices.find(antId);
            if (it == d->devices.end())
                continue;
            std::unique_ptr<CNeroviaDev> device = std::move(it->second.device);
            d->devices.erase(it);
            qCDebug(lcFinder) << "Died:" << clean(antId);
            d->reportDied(std::move(device));
        }
        for (auto &[antId, entry] : d->devices)
            entry.seen = false;
        if (d->state == StateRunning)
            d->lookForPortsWithoutAddress();
    }
    if (d->state == StateRunning)
        d->search();
}

void CNeroviaDevFinder::slotMdapDeviceFound(const CMdapReply &reply, const CIpInterface &intf)
{
    if (reply.method() != CMdapHeader::AntSearch)
        return;
    CNeroviaDev device(
        reply.header(QStringLiteral("ANT-NAME")), reply.header(QStringLiteral("ANT-ID")), true);
    const QString version = reply.header(QStringLiteral("MDAP-VERSION"));
    if (!version.isEmpty())
        device.setMdapVersion(QString(version).remove(QLatin1Char('.')).toInt());
    else
        device.setMdapVersion(reply.mdapVersion());
    device.setInterface(intf);
    device.setPortLease(CAddressLease::shared(intf.adapterName()));
    device.setPeerAddress(reply.sourceAddress());
    device.setSearchInterval(d->deviceSearchIntervalMs);
    device.setProperty(DeviceProperty::TpVersion, reply.header(QStringLiteral("TP-VERSION")));
    device.setProperty(DeviceProperty::IgdxVersion, reply.header(QStringLiteral("IGDX-VERSION")));
    d->addOrUpdate(device);
}

void CNeroviaDevFinder::slotBootLoaderFoundDevice(const CBootLoaderDevice &bl)
{
    QString antId = bl.id();
    if (antId.isEmpty())
        antId = QStringLiteral("<?????}");
    CNeroviaDev device(QStringLiteral("Nerovia"), antId, false);
    device.setBootLoaderProperties(bl);
    device.setMdapVersion(11);
    device.setInterface(bl.intf());
    device.setPortLease(CAddressLease::shared(bl.intf().adapterName()));
    device.setSearchInterval(d->deviceSearchIntervalMs);
    d->addOrUpdate(device);
}

void CNeroviaDevFinder::slotBootLoaderStartSearchFailed(
    CBootLoaderClient::Error, const QString &details)
{
    // noquote() prints the text unescaped, so clean() has to take out the line breaks. The search
    // over MDAP goes on after this failure.
    qCWarning(lcFinder).noquote() << "Bootloader search failed:" << clean(details);
    Q_EMIT warning(BootLoaderSearchFailed, details);
}
