/*
 * Keeps a list of bound CUdpSocket objects in step with the host's interfaces and turns their
 * signals into signals that name the interface. open() connects to the CIpMonitor, then sends the
 * interfaces already present through slotInterfaceAdded(), the path later monitor signals also
 * take. Data goes from a socket through slotSocketReadyRead() to the two readyRead() signals;
 * failures go through slotSocketError() to lastError() and error(). These paths share the socket
 * list in d, searched by IPv4 address. Port, filter, group and socket options are read when a
 * socket is created, so they are set before open().
 */
#include "udpserver.h"

#include "comnetlog_p.h"
#include "ipmonitor.h"

#include <QPointer>

namespace {

const quint32 Loopback = 0x7F000001u;

} // namespace

class CUdpServerPrivate
{
public:
    explicit CUdpServerPrivate(CUdpServer *owner)
        : owner(owner)
    { }

    CUdpServer *owner = nullptr;
    int state = 0;
    quint16 port = 0;
    // Owns its sockets. slotInterfaceAdded() appends one after a successful bind and dropSocket()
    // takes it out.
    QList<CUdpSocket *> sockets;
    CIpMonitor monitor;
    bool broadcast = false;
    bool addressReusable = true;
    QHostAddress groupAddress = QHostAddress(quint32(0));
    CIpAddress interfaceFilter;
    bool receiveOwn = false;
    bool includeLoopback = false;
    CUdpServer::Error lastError = CUdpServer::NoError;
    // Kept so that close() can undo exactly these connections, and so that open() does not connect
    // twice.
    QList<QMetaObject::Connection> monitorConnections;

    CUdpSocket *socketFor(const QHostAddress &address) const;
    void dropSocket(CUdpSocket *socket);
};

CUdpSocket *CUdpServerPrivate::socketFor(const QHostAddress &address) const
{
    const quint32 value = CIpAddress(address).ip4Addr();
    for (CUdpSocket *s : sockets) {
        if (CIpAddress(s->address()).ip4Addr() == value)
            return s;
    }
    return nullptr;
}

// The socket leaves the list first, so slots run by its close() no longer find it. safeDelete() is
// used because the call may come from inside one of the socket's own signals.
void CUdpServerPrivate::dropSocket(CUdpSocket *socket)
{
    sockets.removeAll(socket);
    socket->close();
    socket->disconnect(owner);
    socket->safeDelete();
}

CUdpServer::CUdpServer(quint16 port, QObject *parent, const char *name)
    : CUdpBaseServer(parent)
    , d(new CUdpServerPrivate(this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    d->port = port;
}

// close() needs d, which still exists here. It emits closed() unless the server is already closed.
CUdpServer::~CUdpServer()
{
    close();
}

void CUdpServer::setPort(quint16 port)
{
    d->port = port;
}

// Asks the socket for its real port, which differs from the configured one when that is 0 and the
// system picks. An interface without a socket gives 0.
quint16 CUdpServer::port(const CIpInterface &iface) const
{
    CUdpSocket *s = d->socketFor(iface.address(0));
    return s ? s->port() : 0;
}

quint16 CUdpServer::port() const
{
    return d->sockets.isEmpty() ? 0 : d->sockets.first()->port();
}

void CUdpServer::setInterfaceAddress(const QHostAddress &address)
{
    d->interfaceFilter = CIpAddress(address);
}

QHostAddress CUdpServer::groupAddress() const
{
    return d->groupAddress;
}

void CUdpServer::setReceiveOwn(bool receiveOwn)
{
    d->receiveOwn = receiveOwn;
}

bool CUdpServer::receiveOwn() const
{
    return d->receiveOwn;
}

uint CUdpServer::socketCount() const
{
    return uint(d->sockets.count());
}

const CIpHostConfig &CUdpServer::hostConfig() const
{
    return CIpMonitor::hostConfig();
}

void CUdpServer::setAddressReusable(bool reusable)
{
    d->addressReusable = reusable;
}

int CUdpServer::state() const
{
    return d->state;
}

bool CUdpServer::isOpen() const
{
    return d->state == 2;
}

CUdpServer::Error CUdpServer::lastError() const
{
    return d->lastError;
}

QString CUdpServer::errorText(CUdpServer::Error code)
{
    switch (code) {
    case NoError:
        return QStringLiteral("NoError");
    case AlreadyBound:
        return QStringLiteral("AlreadyBound");
    case Inaccessible:
        return QStringLiteral("Inaccessible");
    case SocketRead:
        return QStringLiteral("SocketRead");
    default:
        return QStringLiteral("Unknown");
    }
}

// Sending follows the flag at once, but SO_BROADCAST is set only on sockets created afterwards.
void CUdpServer::setBroadcastServer(bool broadcast)
{
    d->broadcast = broadcast;
}

quint16 CUdpServer::configuredPort() const
{
    return d->port;
}

void CUdpServer::setGroupAddress(const QHostAddress &group)
{
    d->groupAddress = group;
}

// A failed bind does not stop the loop, and the server still reaches state 2. If the port is taken
// on the first of two interfaces and free on the second, one socket exists and lastError() stays
// AlreadyBound, since a later success does not clear it.
void CUdpServer::open(bool includeLoopback)
{
    if (d->state == 2)
        return;
    d->includeLoopback = includeLoopback;
    if (includeLoopback)
        d->receiveOwn = true;
    d->lastError = NoError;
    // Connected before the loop, so that an interface reported while it runs is not missed. One
    // that arrives twice is caught by the socketFor() test in slotInterfaceAdded().
    if (d->monitorConnections.isEmpty()) {
        d->monitorConnections << connect(&d->monitor, &CIpMonitor::interfaceAdded, this,
            [this](const CIpInterface &iface) { slotInterfaceAdded(iface); })
                              << connect(&d->monitor, &CIpMonitor::interfaceRemoved, this,
                                     &CUdpServer::slotInterfaceRemoved)
                              << connect(&d->monitor, &CIpMonitor::interfaceChanged, this,
                                     &CUdpServer::slotInterfaceChanged);
    }
    d->state = 1;
    QPointer<CUdpServer> self(this);
    // A copy: slots of interfaceAdded may run a monitor poll that replaces the snapshot.
    const CIpHostConfig config = CIpMonitor::hostConfig();
    for (const CIpInterface &iface : config.interfaces()) {
        // A slot may have deleted or closed the server. self is tested first because d goes with
        // the object.
        if (!self || d->state != 1)
            return;
        slotInterfaceAdded(iface);
    }
    if (!self || d->state != 1)
        return;
    d->state = 2;
    emitSignal(&CUdpServer::opened);
}

void CUdpServer::close()
{
    if (d->state == 0)
        return;
    // The monitor is cut off first, so that an interface change cannot add a socket while the
    // others are being dropped.
    for (const QMetaObject::Connection &c : std::as_const(d->monitorConnections))
        disconnect(c);
    d->monitorConnections.clear();
    // A copy, since dropSocket() changes the list being walked.
    const QList<CUdpSocket *> sockets = d->sockets;
    for (CUdpSocket *s : sockets)
        d->dropSocket(s);
    d->lastError = NoError;
    d->state = 0;
    emitSignal(&CUdpServer::closed);
}

// Returns false only when the bind failed. An interface that is filtered out, or already has a
// socket, counts as true.
bool CUdpServer::slotInterfaceAdded(const CIpInterface &iface)
{
    const CIpAddress &first = iface.address(0);
    if (!d->interfaceFilter.equals(CIpAddress::nullAddress(), false)
        && !first.equals(d->interfaceFilter, true))
        return true;
    if (first.ip4Addr() == Loopback && first.storedPrefixLength() == 0 && !d->includeLoopback)
        return true;
    if (iface.addressCount() == 0)
        return true;
    if (first.check(false) != 0)
        return true;
    if (d->socketFor(first))
        return true;

    const QString name = objectName() + QLatin1Char('@') + first.toString(false);
    // Made without a parent: the list in d takes it over once bound, and a failed bind deletes it
    // here. Until then socketCount() does not include it, not even for slots that run during
    // bind().
    auto *socket = new CUdpSocket(first, nullptr, name.toLatin1().constData());
    socket->setInterfaceIndex(iface.index());
    socket->setBroadcast(d->broadcast);
    socket->setAddressReusable(d->addressReusable);
    connect(socket, qOverload<const QHostAddress &, const QByteArray &>(&CUdpSocket::readyRead),
        this, &CUdpServer::slotSocketReadyRead);
    // Connected before bind(), which reports its failure through this signal.
    connect(socket, qOverload<const QHostAddress &, quint16, CUdpSocket::Error>(&CUdpSocket::error),
        this, &CUdpServer::slotSocketError);
    if (!socket->bind(d->port)) {
        delete socket;
        return false;
    }
    d->sockets.append(socket);
    if (d->groupAddress.toIPv4Address() != 0)
        socket->joinMulticastGroup(d->groupAddress);
    qCDebug(lcUdpServer) << objectName() << "socket on" << first.toString(false) << d->port;
    emitSignal(&CUdpServer::interfaceAdded, iface);
    return true;
}

// The signal is emitted even if the interface had no socket, for example because the address
// filter left it out.
void CUdpServer::slotInterfaceRemoved(const CIpInterface &iface)
{
    if (CUdpSocket *s = d->socketFor(iface.address(0)))
        d->dropSocket(s);
    emitSignal(&CUdpServer::interfaceRemoved, iface);
}

// A change that keeps the first address leaves the socket alone. Otherwise the old socket is
// dropped and a new one bound, seen from outside as a removal followed by an addition.
void CUdpServer::slotInterfaceChanged(const CIpInterface &oldIf, const CIpInterface &newIf)
{
    if (oldIf.address(0).equals(newIf.address(0), true))
        return;
    QPointer<CUdpServer> self(this);
    slotInterfaceRemoved(oldIf);
    // A slot of interfaceRemoved() may have deleted or closed the server; a closed one must not
    // gain a socket.
    if (self && d->state != 0)
        slotInterfaceAdded(newIf);
}

// addr is the local address of the receiving socket, not the sender's; it leads back to both the
// socket and the interface.
void CUdpServer::slotSocketReadyRead(const QHostAddress &addr, const QByteArray &data)
{
    CUdpSocket *socket = d->socketFor(addr);
    if (!socket)
        return;
    const CIpInterface *found = CIpMonitor::hostConfig().findByAddress(addr);
    if (!found)
        return;
    if (data.isEmpty())
        return;
    const CIpAddress sender(socket->peerAddress());
    if (!d->receiveOwn && sender.ip4Addr() == CIpAddress(socket->address()).ip4Addr())
        return;
    // The snapshot may be replaced by a slot; the signals carry a copy.
    const CIpInterface iface = *found;
    const quint16 senderPort = socket->peerPort();
    QPointer<CUdpServer> self(this);
    emitSignal(qOverload<const CIpInterface &, const CIpAddress &, quint16, const QByteArray &>(
                   &CUdpServer::readyRead),
        iface, sender, senderPort, data);
    if (self)
        emitSignal(qOverload<const CIpInterface &, const QByteArray &>(&CUdpServer::readyRead),
            iface, data);
}

void CUdpServer::slotSocketError(const QHostAddress &addr, quint16 port, CUdpSocket::Error code)
{
    Q_UNUSED(port)
    Error e = Unknown;
    switch (code) {
    case CUdpSocket::NoError:
        e = NoError;
        break;
    case CUdpSocket::AlreadyBound:
        e = AlreadyBound;
        break;
    case CUdpSocket::Inaccessible:
        e = Inaccessible;
        break;
    case CUdpSocket::SocketRead:
        e = SocketRead;
        break;
    default:
        e = Unknown;
        break;
    }
    // Stored before the interface is looked up, so lastError() is set even if the interface has
    // gone and error() is not emitted.
    d->lastError = e;
    const CIpInterface *found = CIpMonitor::hostConfig().findByAddress(addr);
    if (found) {
        const CIpInterface iface = *found;
        emitSignal(&CUdpServer::error, iface, e);
    }
}

// A null iface, or one without a socket, falls through to the overload below, which picks the
// sockets itself.
int CUdpServer::writeBlock(
    const char *data, uint len, const QHostAddress &to, quint16 port, const CIpInterface &iface)
{
    if (!iface.isNull()) {
        if (CUdpSocket *s = d->socketFor(iface.address(0)))
            return int(s->writeBlock(data, len, to, port));
    }
    return writeBlock(data, len, to, port);
}

// A plain server sends a copy out of each socket and returns 0 whatever the single sends gave. A
// broadcast server uses one socket and returns its result, or 0 if none is suitable.
int CUdpServer::writeBlock(const char *data, uint len, const QHostAddress &to, quint16 port)
{
    if (!d->broadcast) {
        const QList<CUdpSocket *> sockets = d->sockets;
        for (CUdpSocket *s : sockets)
            s->writeBlock(data, len, to, port);
        return 0;
    }
    // With loopback as the only socket, the given destination is replaced by 127.0.0.1.
    if (d->includeLoopback && d->sockets.count() == 1
        && CIpAddress(d->sockets.first()->address()).ip4Addr() == Loopback)
        return int(d->sockets.first()->writeBlock(data, len, QHostAddress(Loopback), port));
    for (CUdpSocket *s : std::as_const(d->sockets)) {
        const quint32 a = CIpAddress(s->address()).ip4Addr();
        if (a != Loopback && a != 0)
            return int(s->writeBlock(data, len, to, port));
    }
    return 0;
}
