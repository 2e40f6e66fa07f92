// Opening the TFTP sockets on Linux: bound to the one host address and tied to the
// interface that holds it, so that datagrams for that address arriving on another
// interface are not taken either.

#include "tftpudplink.h"

#include <QHostAddress>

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

} // namespace

int CTftpUdpLink::openSocket(const QHostAddress &address, quint16 port, int *errorNumber)
{
    *errorNumber = 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *errorNumber = errno;
        return -1;
    }
    // SO_REUSEADDR stays off: on Linux it would let another program bind the same port and
    // take part of the traffic, and the start-up port check could not see such a program.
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
        return -1;
    }
    return fd;
}
