#include "bootloaderservice.h"

#include "addressclaim.h"
#include "bootloaderclient.h"
#include "bootpserver.h"
#include "businesslog_p.h"
#include "cassert.h"
#include "ipmonitor.h"
#include "relaychannellink.h"
#include "tftpoffer.h"
#include "tftpserver.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <memory>

class CBootLoaderServicePrivate
{
public:
    CIpInterface intf;
    bool relayPath = false;
    CBootpServer *bootp = nullptr; // child of the service
    bool bootpRunning = false;
    QString bootpError;
    CTftpServer *tftp = nullptr; // child of the service while offers run
};

namespace {

bool servable(const CIpInterface &intf)
{
    // As the UDP servers judge: an address of its own, not loopback (any local user may send
    // there), not 0.0.0.0.
    if (intf.addressCount() == 0 || intf.type() == CIpInterface::TypeLoopback)
        return false;
    const CIpAddress &first = intf.address(0);
    return first.check(false) == 0 && (first.ip4Addr() >> 24) != 127;
}

// An address given (or being probed) by one download of the process, claimed for the user's
// other processes too.
struct Reservation
{
    const void *holder = nullptr;
    std::shared_ptr<CAddressClaim> claim;
};

} // namespace

// The process's services and the clients that listen through them. Made with the first
// client, it follows the host's interfaces while clients listen.
class CBootLoaderServiceHub : public QObject
{
public:
    static CBootLoaderServiceHub *instance(bool create);

    bool attach(CBootLoaderClient *client, QString *error);
    void detach(CBootLoaderClient *client);
    void dispatch(const CBootpDatagram &request, const CIpInterface &intf);
    CBootLoaderService *find(quint32 address) const;
    void serviceMayGo(CBootLoaderService *service);

    QList<QPointer<CBootLoaderClient>> clients;
    QList<CBootLoaderService *> services; // children of the hub
    QHash<quint32, Reservation> reserved;
    int tftpStartTimeoutMs = CTftpServer::StartTimeoutMs;
    int tftpRetransmitMs = CTftpTxn::RetransmitIntervalMs;

private:
    CBootLoaderService *serviceFor(const CIpInterface &intf);
    void interfaceAdded(const CIpInterface &intf);
    void interfaceRemoved(const CIpInterface &intf);
    void dropIfIdle();

    std::unique_ptr<CIpMonitor> monitor;
};

CBootLoaderServiceHub *CBootLoaderServiceHub::instance(bool create)
{
    static QPointer<CBootLoaderServiceHub> hub;
    if (!hub && create)
        hub = new CBootLoaderServiceHub;
    return hub;
}

CBootLoaderService *CBootLoaderServiceHub::find(quint32 address) const
{
    for (CBootLoaderService *s : services) {
        if (s->d->intf.address(0).ip4Addr() == address)
            return s;
    }
    return nullptr;
}

CBootLoaderService *CBootLoaderServiceHub::serviceFor(const CIpInterface &intf)
{
    if (CBootLoaderService *s = find(intf.address(0).ip4Addr()))
        return s;
    auto *s = new CBootLoaderService(intf);
    s->setParent(this);
    services.append(s);
    return s;
}

bool CBootLoaderServiceHub::attach(CBootLoaderClient *client, QString *error)
{
    CASSERT(QThread::currentThread() == thread());
    if (!clients.contains(client))
        clients.append(client);
    if (!monitor) {
        monitor = std::make_unique<CIpMonitor>();
        connect(monitor.get(), &CIpMonitor::interfaceAdded, this,
            &CBootLoaderServiceHub::interfaceAdded);
        connect(monitor.get(), &CIpMonitor::interfaceRemoved, this,
            &CBootLoaderServiceHub::interfaceRemoved);
        connect(monitor.get(), &CIpMonitor::interfaceChanged, this,
            [this](const CIpInterface &before, const CIpInterface &after) {
                if (before.address(0).ip4Addr() == after.address(0).ip4Addr())
                    return;
                interfaceRemoved(before);
                interfaceAdded(after);
            });
    }
    // A copy: starting a server may poll the monitor, which replaces the snapshot.
    const CIpHostConfig config = CIpMonitor::hostConfig();
    for (const CIpInterface &intf : config.interfaces()) {
        if (servable(intf))
            serviceFor(intf);
    }
    serviceFor(CRelayChannelLink::relayInterface());
    QStringList failures;
    const QList<CBootLoaderService *> all = services;
    for (CBootLoaderService *s : all) {
        // A port that failed for an earlier client is tried again: it may be free now.
        QString why;
        if (!s->d->bootpRunning && !s->startBootp(&why))
            failures.append(s->d->relayPath
                    ? why
                    : QStringLiteral("%1 on %2").arg(why, s->d->intf.adapterName()));
    }
    if (error)
        *error = failures.join(QLatin1String("; "));
    return failures.isEmpty();
}

void CBootLoaderServiceHub::detach(CBootLoaderClient *client)
{
    clients.removeAll(client);
    clients.removeAll(nullptr);
    if (!clients.isEmpty())
        return;
    // Nobody listens: the BOOTP ports close, and the services whose transfers are over go.
    monitor.reset();
    const QList<CBootLoaderService *> all = services;
    for (CBootLoaderService *s : all)
        s->stopBootp();
    dropIfIdle();
}

void CBootLoaderServiceHub::serviceMayGo(CBootLoaderService *service)
{
    // A service without a BOOTP port to listen on and without offers holds nothing: the next
    // client that listens makes it anew. It goes from the event loop: this may run inside its
    // own servers' signals, several calls deep.
    if (!service->isIdle())
        return;
    services.removeAll(service);
    service->deleteLater();
}

void CBootLoaderServiceHub::dropIfIdle()
{
    const QList<CBootLoaderService *> all = services;
    for (CBootLoaderService *s : all)
        serviceMayGo(s);
}

void CBootLoaderServiceHub::interfaceAdded(const CIpInterface &intf)
{
    if (clients.isEmpty() || !servable(intf))
        return;
    // From the event loop: during the monitor's signal its snapshot is still the one without
    // the interface, and a server opened now would find nothing to bind.
    QMetaObject::invokeMethod(
        this,
        [this, intf] {
            if (clients.isEmpty())
                return;
            CBootLoaderService *s = serviceFor(intf);
            QString why;
            if (!s->d->bootpRunning && !s->startBootp(&why))
                qCWarning(lcBootLoader) << "BOOTP port not open on" << intf.adapterName() << why;
        },
        Qt::QueuedConnection);
}

void CBootLoaderServiceHub::interfaceRemoved(const CIpInterface &intf)
{
    CBootLoaderService *s = find(intf.address(0).ip4Addr());
    if (!s || s->d->relayPath)
        return;
    s->stopBootp();
    serviceMayGo(s);
}

void CBootLoaderServiceHub::dispatch(const CBootpDatagram &request, const CIpInterface &intf)
{
    // Copies and guards: a client may end, detach or go from its slot.
    const QList<QPointer<CBootLoaderClient>> now = clients;
    QPointer<CBootLoaderClient> download;
    for (const QPointer<CBootLoaderClient> &c : now) {
        if (c && c->isWaitingFor(request)) {
            download = c;
            break;
        }
    }
    if (download)
        download->handleBootpRequest(request, intf);
    for (const QPointer<CBootLoaderClient> &c : now) {
        if (c && c != download && c->state() == 3 && clients.contains(c))
            c->handleBootpRequest(request, intf);
    }
}

CBootLoaderService::CBootLoaderService(const CIpInterface &intf)
    : CObject(nullptr)
    , d(std::make_unique<CBootLoaderServicePrivate>())
{
    d->intf = intf;
    d->relayPath = CRelayChannelLink::isRelayInterface(intf);
    setObjectName(QStringLiteral("bootloader@") + intf.address(0).toString(false));
}

CBootLoaderService::~CBootLoaderService() = default;

CIpInterface CBootLoaderService::interface() const
{
    return d->intf;
}

bool CBootLoaderService::isRelayPath() const
{
    return d->relayPath;
}

bool CBootLoaderService::isIdle() const
{
    return !d->bootpRunning && !d->tftp;
}

bool CBootLoaderService::startBootp(QString *error)
{
    if (!d->bootp) {
        d->bootp = new CBootpServer(this, "bootp");
        if (d->relayPath) {
            d->bootp->setPaths(CBootpServer::RelayPath);
        } else {
            d->bootp->setPaths(CBootpServer::InterfacePaths);
            d->bootp->setInterfaceAddress(QHostAddress(d->intf.address(0).ip4Addr()));
        }
        connect(d->bootp, &CBootpServer::requestReceived, this,
            [](const CBootpDatagram &request, const CIpInterface &intf) {
                if (CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false))
                    hub->dispatch(request, intf);
            });
        connect(d->bootp, &CBootpServer::error, this,
            [this](CBootpServer::Error, const QString &details) { d->bootpError = details; });
    }
    d->bootpError.clear();
    d->bootp->start();
    d->bootpRunning = !d->bootp->hasError();
    if (!d->bootpRunning) {
        d->bootp->stop();
        if (error)
            *error = d->bootpError;
    }
    return d->bootpRunning;
}

void CBootLoaderService::stopBootp()
{
    if (d->bootp && d->bootpRunning)
        d->bootp->stop();
    d->bootpRunning = false;
}

bool CBootLoaderService::reply(
    const CBootpDatagram &request, const QHostAddress &yourAddress, const QString &fileName)
{
    if (!d->bootp || !d->bootpRunning)
        return false;
    d->bootp->setFileName(fileName);
    return d->bootp->reply(request, d->intf, yourAddress);
}

CTftpOffer *CBootLoaderService::offer(const QString &filePath, const QString &remoteName)
{
    if (!d->tftp) {
        auto *tftp = new CTftpServer(QHostAddress(d->intf.address(0).ip4Addr()), this, "tftp");
        tftp->setRelayPath(d->relayPath);
        if (CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false)) {
            tftp->setStartTimeout(hub->tftpStartTimeoutMs);
            tftp->setRetransmitInterval(hub->tftpRetransmitMs);
        }
        if (!tftp->open()) {
            qCWarning(lcBootLoader) << "TFTP port" << tftp->port() << "not open on"
                                    << d->intf.address(0).toString(false);
            delete tftp;
            return nullptr;
        }
        d->tftp = tftp;
    }
    // Nobody is served until the device has its address, and then only the device.
    return d->tftp->addOffer(filePath, remoteName, QHostAddress(QHostAddress::AnyIPv4));
}

void CBootLoaderService::withdraw(CTftpOffer *offer)
{
    if (!d->tftp || !offer)
        return;
    d->tftp->removeOffer(offer);
    if (d->tftp->offerCount() > 0)
        return;
    // From the event loop: the last offer ends inside the server's own handling of it.
    d->tftp->stop();
    d->tftp->disconnect(this);
    d->tftp->deleteLater();
    d->tftp = nullptr;
    if (CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false))
        hub->serviceMayGo(this);
}

bool CBootLoaderService::attach(CBootLoaderClient *client, QString *error)
{
    return CBootLoaderServiceHub::instance(true)->attach(client, error);
}

void CBootLoaderService::detach(CBootLoaderClient *client)
{
    if (CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false))
        hub->detach(client);
}

bool CBootLoaderService::isAttached(const CBootLoaderClient *client)
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    if (!hub)
        return false;
    for (const QPointer<CBootLoaderClient> &c : std::as_const(hub->clients)) {
        if (c == client)
            return true;
    }
    return false;
}

CBootLoaderService *CBootLoaderService::find(const CIpInterface &intf)
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    return hub && intf.addressCount() > 0 ? hub->find(intf.address(0).ip4Addr()) : nullptr;
}

int CBootLoaderService::serviceCount()
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    return hub ? int(hub->services.size()) : 0;
}

int CBootLoaderService::clientCount()
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    return hub ? int(hub->clients.size()) : 0;
}

bool CBootLoaderService::holdsBootpPort(const CIpInterface &intf)
{
    const CBootLoaderService *s = find(intf);
    return s && s->d->bootpRunning;
}

bool CBootLoaderService::listensOnNetwork()
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    if (!hub)
        return false;
    return std::any_of(hub->services.cbegin(), hub->services.cend(),
        [](const CBootLoaderService *s) { return !s->d->relayPath && s->d->bootpRunning; });
}

bool CBootLoaderService::holdsTftpPort(const CIpInterface &intf)
{
    const CBootLoaderService *s = find(intf);
    return s && s->d->tftp;
}

bool CBootLoaderService::reserveAddress(const CIpAddress &address, const void *holder)
{
    QHash<quint32, Reservation> &reserved = CBootLoaderServiceHub::instance(true)->reserved;
    const auto it = reserved.constFind(address.ip4Addr());
    if (it != reserved.constEnd())
        return it->holder == holder;
    // Another process of this user (a second console run on the same bench) may have given it.
    auto claim = std::make_shared<CAddressClaim>(address.ip4Addr());
    if (!claim->isHeld())
        return false;
    reserved.insert(address.ip4Addr(), Reservation {holder, std::move(claim)});
    return true;
}

void CBootLoaderService::releaseAddress(const CIpAddress &address, const void *holder)
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    if (!hub)
        return;
    const auto it = hub->reserved.find(address.ip4Addr());
    if (it != hub->reserved.end() && it->holder == holder)
        hub->reserved.erase(it);
}

void CBootLoaderService::releaseAddresses(const void *holder)
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    if (!hub)
        return;
    for (auto it = hub->reserved.begin(); it != hub->reserved.end();) {
        if (it->holder == holder)
            it = hub->reserved.erase(it);
        else
            ++it;
    }
}

bool CBootLoaderService::isAddressReserved(const CIpAddress &address, const void *except)
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    if (!hub)
        return false;
    const auto it = hub->reserved.constFind(address.ip4Addr());
    return it != hub->reserved.constEnd() && it->holder != except;
}

int CBootLoaderService::reservedCount()
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(false);
    return hub ? int(hub->reserved.size()) : 0;
}

void CBootLoaderService::setTftpTimings(int startTimeoutMs, int retransmitIntervalMs)
{
    CBootLoaderServiceHub *hub = CBootLoaderServiceHub::instance(true);
    hub->tftpStartTimeoutMs = qMax(1, startTimeoutMs);
    hub->tftpRetransmitMs = qMax(1, retransmitIntervalMs);
}
