// The TFTP sockets on Linux: bound to the one host address and tied to the interface that
// holds it, so that datagrams for that address arriving on another interface are not taken
// either. SO_REUSEADDR stays off: on Linux it would let another program bind the same port
// and take part of the traffic, and the start-up port check could not see such a program.
// Where the system refuses this process port 69, the socket helper opens it: bound to the
// wildcard address and tied to the interface; datagrams sent on it name the link's address
// as their source (IP_PKTINFO), as those of a socket bound to it would.

#include "tftpudplink.h"

#include "businesslog_p.h"
#include "sockethelper.h"
#include "tftpudplink_p.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray interfaceHolding(const QHostAddress &address)
{
    QByteArray name;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return name;
    const quint32 wanted = address.toIPv4Address();
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const auto *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        if (ntohl(in->sin_addr.s_addr) == wanted) {
            name = i->ifa_name;
            break;
        }
    }
    freeifaddrs(list);
    return name;
}

int fromHelper(quint16 port, const QByteArray &device, int *errorNumber, bool *wildcard)
{
    const CSocketHelper::Result r = CSocketHelper::openUdp(port, device);
    if (r.status != CSocketHelper::Opened) {
        qCWarning(lcTftpLink) << "port" << port << "on" << device
                              << "needs a privilege:" << CSocketHelper::remedy(r);
        if (r.status == CSocketHelper::Failed && !CSocketHelper::isPrivilegeFailure(r))
            *errorNumber = r.error;
        return -1;
    }
    *wildcard = true;
    return r.fd;
}

int openSocket(const QHostAddress &address, quint16 port, int *errorNumber, bool *wildcard)
{
    *wildcard = false;
    *errorNumber = 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *errorNumber = errno;
        return -1;
    }
    const QByteArray device = interfaceHolding(address);
    if (!device.isEmpty()
        && ::setsockopt(
               fd, SOL_SOCKET, SO_BINDTODEVICE, device.constData(), socklen_t(device.size()))
            != 0) {
        *errorNumber = errno;
        ::close(fd);
        return -1;
    }
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address.toIPv4Address());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
        *errorNumber = errno;
        ::close(fd);
        if ((*errorNumber == EACCES || *errorNumber == EPERM) && !device.isEmpty())
            return fromHelper(port, device, errorNumber, wildcard);
        return -1;
    }
    return fd;
}

} // namespace

bool CTftpUdpLink::bind(quint16 port)
{
    if (d->fd >= 0 || d->address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const int fd = openSocket(d->address, port, &d->errorNumber, &d->wildcard);
    if (fd < 0) {
        qCWarning(lcTftpLink) << objectName() << "cannot bind" << d->address.toString() << port
                              << std::strerror(d->errorNumber);
        return false;
    }
    sockaddr_in bound = {};
    socklen_t length = sizeof(bound);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    d->fd = fd;
    d->port = ntohs(bound.sin_port);
    d->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &CTftpUdpLink::readPending);
    return true;
}

qint64 CTftpUdpLink::send(const QByteArray &packet, const QHostAddress &to, quint16 port)
{
    if (packet.isEmpty())
        return 0;
    if (d->fd < 0)
        return -1;
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(to.toIPv4Address());
    iovec iov = {const_cast<char *>(packet.constData()), size_t(packet.size())};
    msghdr msg = {};
    msg.msg_name = &peer;
    msg.msg_namelen = sizeof(peer);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (d->wildcard) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        cmsghdr *cm = CMSG_FIRSTHDR(&msg);
        cm->cmsg_level = IPPROTO_IP;
        cm->cmsg_type = IP_PKTINFO;
        cm->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info = {};
        info.ipi_spec_dst.s_addr = htonl(d->address.toIPv4Address());
        std::memcpy(CMSG_DATA(cm), &info, sizeof(info));
    }
    return ::sendmsg(d->fd, &msg, MSG_NOSIGNAL);
}

void CTftpUdpLink::readPending()
{
    // Everything queued is read in one wake-up; each datagram is judged on its own, and a
    // receiver may delete the link from its slot.
    while (d->fd >= 0 && !isDeletionRequested()) {
        sockaddr_in from = {};
        socklen_t length = sizeof(from);
        const ssize_t n = ::recvfrom(d->fd, d->buffer.data(), d->buffer.size(), MSG_DONTWAIT,
            reinterpret_cast<sockaddr *>(&from), &length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0 || from.sin_family != AF_INET)
            continue;
        emitSignal(&CTftpLink::datagramReceived, QByteArray(d->buffer.data(), int(n)),
            QHostAddress(ntohl(from.sin_addr.s_addr)), quint16(ntohs(from.sin_port)));
    }
}

void CTftpUdpLink::closeSocket()
{
    delete d->notifier;
    d->notifier = nullptr;
    if (d->fd >= 0)
        ::close(d->fd);
    d->fd = -1;
}
