#include "relaychannellink.h"

#include "businesslog_p.h"
#include "cassert.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

class CRelayChannelLinkPrivate
{
public:
    QHostAddress address;
    quint16 port = 0;
    bool bound = false;
    bool reusable = false;
};

namespace {

const quint32 HostSide = 0x7F000001; // 127.0.0.1
// Free ports are handed out from the dynamic range, as the kernel does for UDP.
const quint16 FirstFreePort = 49152;

// Every bound endpoint of the process. The channel serves one thread (the GUI thread, where
// the relay and the servers live); the assertion in bind() keeps it so.
QList<CRelayChannelLink *> &endpoints()
{
    static QList<CRelayChannelLink *> list;
    return list;
}

QThread *&channelThread()
{
    static QThread *thread = nullptr;
    return thread;
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.toIPv4Address() == b.toIPv4Address();
}

} // namespace

CRelayChannelLink::CRelayChannelLink(
    const QHostAddress &address, const QString &name, QObject *parent)
    : CTftpLink(parent)
    , d(std::make_unique<CRelayChannelLinkPrivate>())
{
    setObjectName(name);
    d->address = address;
}

CRelayChannelLink::~CRelayChannelLink()
{
    endpoints().removeAll(this);
}

void CRelayChannelLink::setAddressReusable(bool reusable)
{
    d->reusable = reusable;
}

bool CRelayChannelLink::bind(quint16 port)
{
    if (d->bound)
        return false;
    QThread *&thread = channelThread();
    if (endpoints().isEmpty())
        thread = QThread::currentThread();
    CASSERT(thread == QThread::currentThread());
    if (thread != QThread::currentThread())
        return false;
    auto taken = [this](quint16 p, bool forReuse) {
        return std::any_of(endpoints().cbegin(), endpoints().cend(), [&](CRelayChannelLink *e) {
            return e->d->port == p && sameAddress(e->d->address, d->address)
                && !(forReuse && e->d->reusable);
        });
    };
    if (port == 0) {
        for (int p = FirstFreePort; p <= 65535 && port == 0; ++p) {
            if (!taken(quint16(p), false))
                port = quint16(p);
        }
        if (port == 0)
            return false;
    } else if (taken(port, d->reusable)) {
        qCWarning(lcTftpLink) << objectName() << "relay path port" << port << "is taken";
        return false;
    }
    d->port = port;
    d->bound = true;
    endpoints().append(this);
    return true;
}

quint16 CRelayChannelLink::localPort() const
{
    return d->port;
}

QHostAddress CRelayChannelLink::address() const
{
    return d->address;
}

qint64 CRelayChannelLink::send(const QByteArray &packet, const QHostAddress &to, quint16 port)
{
    if (!d->bound)
        return -1;
    if (packet.isEmpty())
        return 0;
    const bool broadcast = to == QHostAddress(QHostAddress::Broadcast);
    const QHostAddress from = d->address;
    const quint16 fromPort = d->port;
    for (CRelayChannelLink *e : std::as_const(endpoints())) {
        if (e == this || e->d->port != port || (!broadcast && !sameAddress(e->d->address, to)))
            continue;
        // Queued like a datagram: the sender's code finishes before the receiver runs, and
        // a receiver deleted meanwhile gets nothing.
        QPointer<CRelayChannelLink> target(e);
        QMetaObject::invokeMethod(
            e,
            [target, packet, from, fromPort] {
                if (target && !target->isDeletionRequested())
                    target->deliver(packet, from, fromPort);
            },
            Qt::QueuedConnection);
    }
    return packet.size();
}

void CRelayChannelLink::deliver(
    const QByteArray &packet, const QHostAddress &from, quint16 fromPort)
{
    if (!d->bound)
        return;
    emitSignal(&CTftpLink::datagramReceived, packet, from, fromPort);
}

const CIpInterface &CRelayChannelLink::relayInterface()
{
    static const CIpInterface intf = [] {
        // No index of a real interface: the monitor never matches it with one.
        CIpInterface i(-1);
        i.setAdapterName(QStringLiteral("usb"));
        i.setDescription(QStringLiteral("USB relay"));
        i.setType(CIpInterface::TypeOther);
        i.addAddress(CIpAddress(HostSide));
        return i;
    }();
    return intf;
}

bool CRelayChannelLink::isRelayInterface(const CIpInterface &intf)
{
    return intf.addressCount() > 0 && intf.address(0).ip4Addr() == HostSide;
}

quint32 CRelayChannelLink::hostAddress()
{
    return HostSide;
}

int CRelayChannelLink::boundCount()
{
    return int(endpoints().size());
}
