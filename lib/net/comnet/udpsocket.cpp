/*
 * Owns one descriptor and carries datagrams between it and Qt signals. The constructor creates the
 * descriptor with a disabled notifier, bind() ties it to an interface, binds it and enables the
 * notifier, and from then on sn_read() turns each wake-up into readyRead() signals. If the system
 * refuses the port, bindThroughHelper() swaps in a descriptor from CSocketHelper under the same
 * number. System calls go through UdpEngine, and their errno is kept in lastErrno. close() is
 * final: it gives up the descriptor, and bind() then refuses.
 */
#include "udpsocket.h"

#include "comnetlog_p.h"
#include "sockethelper.h"
#include "udpsocketengine_p.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>

namespace {

// A longer datagram is cut to this size: of 9000 bytes the first 8192 are delivered.
constexpr uint ReceiveBufferSize = 8192;
// Datagrams read in one wake-up before the event loop gets its turn again.
constexpr int ReadBatch = 32;

// One receive buffer serves every socket of the thread; each datagram is copied out once.
char *receiveBuffer()
{
    thread_local char buffer[ReceiveBufferSize];
    return buffer;
}

} // namespace

class CUdpSocketPrivate
{
public:
    bool bound = false;
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QHostAddress localAddress;
    quint32 local = 0;
    // The interface the socket is tied to, 0 for none.
    int ifindex = 0;
    bool ifindexGiven = false;
    // Set when a bound socket is closed; bind() tests it, so the object cannot be bound again.
    bool closed = false;
    // -1 while setBroadcast() was not called.
    int broadcast = -1;
    QHostAddress peerAddress;
    quint16 peerPort = 0;
    int lastErrno = 0;
};

CUdpSocket::CUdpSocket(const QHostAddress &local, QObject *parent, const char *name)
    : CObject(parent)
    , d(new CUdpSocketPrivate)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    d->localAddress = local;
    bool ok = false;
    d->local = local.toIPv4Address(&ok);
    if (!ok)
        d->local = 0;
    d->fd = UdpEngine::create();
    // The object stays usable without a descriptor: bind() fails and reports the errno saved here,
    // and writeBlock() returns -1.
    if (d->fd < 0) {
        d->lastErrno = errno;
        qCWarning(lcUdp) << "cannot create a datagram socket:" << qt_error_string(d->lastErrno);
        return;
    }
    UdpEngine::setOption(d->fd, UdpEngine::ReuseAddress, true);
    d->notifier = new QSocketNotifier(qintptr(d->fd), QSocketNotifier::Read, this);
    // A new notifier starts enabled; it has to stay quiet until bind() succeeds.
    d->notifier->setEnabled(false);
    connect(d->notifier, &QSocketNotifier::activated, this,
        [this](QSocketDescriptor socket) { sn_read(int(socket)); });
}

// close() handles a bound socket. What follows is for one that was never bound, where the notifier
// must go before the descriptor it watches.
CUdpSocket::~CUdpSocket()
{
    close();
    if (d->fd >= 0) {
        delete d->notifier;
        d->notifier = nullptr;
        UdpEngine::close(d->fd);
        d->fd = -1;
    }
}

void CUdpSocket::setInterfaceIndex(int index)
{
    d->ifindex = index;
    d->ifindexGiven = true;
}

int CUdpSocket::interfaceIndex() const
{
    return d->ifindex;
}

bool CUdpSocket::bind(quint16 port, CUdpSocket::Error *error)
{
    if (error)
        *error = NoError;
    bool ok = d->fd >= 0 && !d->bound && !d->closed;
    if (ok && d->local != 0) {
        if (!d->ifindexGiven)
            d->ifindex = UdpEngine::interfaceHolding(d->local);
        if (d->ifindex > 0 && !UdpEngine::bindToDevice(d->fd, d->ifindex)) {
            // Without the tie the socket can still serve its unicast address.
            qCWarning(lcUdp) << "cannot tie the socket to interface" << d->ifindex << ":"
                             << qt_error_string(errno);
            d->ifindex = 0;
        }
    }
    if (ok) {
        // Tied to its interface the socket binds the wildcard address, so that it also hears
        // the broadcasts and multicasts that arrive there.
        const quint32 bindAddress = d->ifindex > 0 ? 0 : d->local;
        ok = UdpEngine::bind(d->fd, bindAddress, port);
        // The helper is asked only about a permission refusal on a tied socket. Other failures,
        // such as a port in use, are reported directly.
        if (!ok && UdpEngine::isNotPermitted(errno) && bindAddress == 0 && d->ifindex > 0)
            ok = bindThroughHelper(port);
    }
    if (ok) {
        d->notifier->setEnabled(true);
        d->bound = true;
        qCDebug(lcUdp) << "bound" << address().toString() << this->port() << "interface"
                       << d->ifindex;
        emitSignal(qOverload<>(&CUdpSocket::binded));
        emitSignal(qOverload<const QHostAddress &>(&CUdpSocket::binded), address());
        return true;
    }
    // Without a descriptor errno is long out of date, so the value saved by the constructor is
    // used.
    const int code = d->fd < 0 ? d->lastErrno : errno;
    d->lastErrno = code;
    Error e = Unknown;
    if (UdpEngine::isAddressInUse(code))
        e = AlreadyBound;
    else if (UdpEngine::isNotPermitted(code))
        e = Inaccessible;
    qCDebug(lcUdp) << "bind of" << d->localAddress.toString() << port
                   << "failed:" << qt_error_string(code);
    if (error)
        *error = e;
    // Named by the interface address rather than by the unbound device's 0.0.0.0, so that a
    // server reports the failure on the interface it happened on.
    emitSignal(qOverload<const QHostAddress &, quint16, CUdpSocket::Error>(&CUdpSocket::error),
        address(), port, e);
    emitSignal(qOverload<CUdpSocket::Error>(&CUdpSocket::error), e);
    return false;
}

// Failure is passed on through errno, which bind() reads next, so each failing path sets it last.
bool CUdpSocket::bindThroughHelper(quint16 port)
{
    // Saved at once, because the helper's calls may overwrite errno.
    const int refusal = errno;
    const CSocketHelper::Result r = CSocketHelper::openUdp(port, d->ifindex);
    if (r.status != CSocketHelper::Opened) {
        qCWarning(lcUdp) << "port" << port << "on interface" << d->ifindex
                         << "needs a privilege:" << CSocketHelper::remedy(r);
        // A real bind error from the helper replaces the first refusal: EADDRINUSE becomes
        // AlreadyBound in bind(). If the helper merely lacks the privilege, the old EACCES stands
        // and gives Inaccessible.
        errno = r.status == CSocketHelper::Failed && !CSocketHelper::isPrivilegeFailure(r)
            ? r.error
            : refusal;
        return false;
    }
    // The helper's socket takes the place of ours under the same number, so that the notifier
    // watches it. It is bound, tied to the interface and used alone (no SO_REUSEADDR).
    if (UdpEngine::adopt(r.fd, d->fd) < 0) {
        const int error = errno;
        UdpEngine::close(r.fd);
        errno = error;
        return false;
    }
    // The option went away with the replaced socket, so an earlier setBroadcast() is applied
    // again.
    if (d->broadcast >= 0)
        UdpEngine::setOption(d->fd, UdpEngine::Broadcast, d->broadcast != 0);
    return true;
}

// Does nothing and emits nothing on a socket that is not bound.
void CUdpSocket::close()
{
    if (!d->bound)
        return;
    // Taken before the descriptor closes, since a wildcard socket has to ask the system for its
    // address.
    const QHostAddress before = address();
    if (d->notifier) {
        d->notifier->setEnabled(false);
        d->notifier->disconnect(this);
        // close() may run inside the notifier's own activation.
        d->notifier->deleteLater();
        d->notifier = nullptr;
    }
    UdpEngine::close(d->fd);
    d->fd = -1;
    d->bound = false;
    d->closed = true;
    emitSignal(qOverload<>(&CUdpSocket::closed));
    emitSignal(qOverload<const QHostAddress &>(&CUdpSocket::closed), before);
}

bool CUdpSocket::isBound() const
{
    return d->bound;
}

QHostAddress CUdpSocket::address() const
{
    if (d->local != 0)
        return d->localAddress;
    if (d->fd < 0)
        return QHostAddress(quint32(0));
    return QHostAddress(UdpEngine::localAddress(d->fd));
}

quint16 CUdpSocket::port() const
{
    return UdpEngine::localPort(d->fd);
}

// Belongs to the last non-empty datagram and is overwritten by the next, so it is read during
// readyRead().
QHostAddress CUdpSocket::peerAddress() const
{
    return d->peerAddress;
}

quint16 CUdpSocket::peerPort() const
{
    return d->peerPort;
}

int CUdpSocket::socketDescriptor() const
{
    return d->fd;
}

int CUdpSocket::deviceError() const
{
    return d->lastErrno;
}

// An empty write sends no datagram. Bad arguments give -1 with EINVAL, without a system call.
long CUdpSocket::writeBlock(const char *data, uint len, const QHostAddress &to, quint16 port)
{
    if (len == 0)
        return 0;
    bool ok = false;
    const quint32 dest = to.toIPv4Address(&ok);
    if (!ok || d->fd < 0 || !data) {
        d->lastErrno = EINVAL;
        return -1;
    }
    // The source address is passed only when the socket is tied and so bound to the wildcard;
    // otherwise the bound address already decides it.
    const long n = UdpEngine::sendTo(
        d->fd, data, len, dest, port, d->ifindex > 0 ? d->local : 0, d->ifindex);
    if (n < 0) {
        d->lastErrno = errno;
        qCDebug(lcUdp) << "send from" << address().toString() << "to" << to.toString() << port
                       << "failed:" << qt_error_string(d->lastErrno);
    }
    return n;
}

void CUdpSocket::setBroadcast(bool enable)
{
    // Remembered as well as set, for bindThroughHelper().
    d->broadcast = enable ? 1 : 0;
    if (d->fd >= 0 && !UdpEngine::setOption(d->fd, UdpEngine::Broadcast, enable))
        d->lastErrno = errno;
}

void CUdpSocket::setAddressReusable(bool enable)
{
    if (d->fd >= 0 && !UdpEngine::setOption(d->fd, UdpEngine::ReuseAddress, enable))
        d->lastErrno = errno;
}

// A group that is not IPv4 is ignored. The join is tried even if choosing the outgoing interface
// failed.
void CUdpSocket::joinMulticastGroup(const QHostAddress &group)
{
    bool ok = false;
    const quint32 g = group.toIPv4Address(&ok);
    if (!ok || d->fd < 0)
        return;
    if (!UdpEngine::setMulticastInterface(d->fd, d->local, d->ifindex))
        d->lastErrno = errno;
    if (!UdpEngine::joinGroup(d->fd, g, d->local, d->ifindex)) {
        d->lastErrno = errno;
        qCWarning(lcUdp) << "cannot join" << group.toString() << "on" << address().toString() << ":"
                         << qt_error_string(d->lastErrno);
    }
}

void CUdpSocket::sn_read()
{
    sn_read(d->fd);
}

// Reads until the socket is empty or the batch is used up. With 40 datagrams waiting, 32 are
// handled now and the other 8 on the next wake-up.
void CUdpSocket::sn_read(int socket)
{
    Q_UNUSED(socket)
    QPointer<CUdpSocket> self(this);
    for (int i = 0; i < ReadBatch; ++i) {
        // Tested in each round because a slot of the previous readyRead() may have deleted or
        // closed the socket.
        if (!self || !d->bound || isDeletionRequested())
            return;
        quint32 from = 0;
        quint16 fromPort = 0;
        const long n
            = UdpEngine::receiveFrom(d->fd, receiveBuffer(), ReceiveBufferSize, &from, &fromPort);
        if (n > 0) {
            d->peerAddress = QHostAddress(from);
            d->peerPort = fromPort;
            // Copied before the signal, because a slot may read another socket on this thread and
            // overwrite the shared buffer.
            const QByteArray data(receiveBuffer(), int(n));
            emitSignal(&CUdpSocket::readyRead, address(), data);
            continue;
        }
        if (n == 0) {
            // An empty datagram: nothing to deliver, but there may be more behind it.
            continue;
        }
        const int code = errno;
        if (UdpEngine::isWouldBlock(code))
            return;
        if (UdpEngine::isNetworkFailure(code)) {
            // What the system reports after a datagram to a closed port; keep reading.
            continue;
        }
        d->lastErrno = code;
        qCWarning(lcUdp) << "reading on" << address().toString()
                         << "failed:" << qt_error_string(code);
        // A lasting error would wake the notifier again and again. The socket stays bound and can
        // still send.
        d->notifier->setEnabled(false);
        emitSignal(qOverload<const QHostAddress &, quint16, CUdpSocket::Error>(&CUdpSocket::error),
            address(), port(), SocketRead);
        if (self)
            emitSignal(qOverload<CUdpSocket::Error>(&CUdpSocket::error), SocketRead);
        return;
    }
}
