/*
 * Sends an ICMP echo request over a non-blocking IPv4 socket and picks the matching answer out of
 * what the socket has queued. The kind that open() reports has to be passed on to receiveEcho(),
 * since it decides whether an IP header is parsed first. No state is kept between calls: the
 * caller owns the descriptor and gives the same id and sequence to both directions. interfaceFor()
 * needs no socket and works from the system's address list alone.
 */
#include "icmpengine_p.h"

#include "echopacket_linux.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace IcmpEngine {

int open(int ttl, Kind *kind)
{
    *kind = None;
    // Admitted by net.ipv4.ping_group_range; needs no privilege.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        *kind = Datagram;
    } else {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0)
            return -1;
        *kind = Raw;
    }
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        const int saved = errno;
        ::close(fd);
        // close() may overwrite errno, and callers read it to learn why opening failed.
        errno = saved;
        *kind = None;
        return -1;
    }
    return fd;
}

void close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool sendEcho(int fd, quint32 target, quint16 id, quint16 sequence)
{
    // A datagram socket replaces the identifier with its own and fills in the checksum.
    unsigned char packet[EchoPacket::Size];
    EchoPacket::buildRequest(id, sequence, packet);
    sockaddr_in dest = {};
    dest.sin_family = AF_INET;
    dest.sin_addr.s_addr = htonl(target);
    for (;;) {
        const ssize_t n = ::sendto(fd, packet, sizeof packet, MSG_NOSIGNAL,
            reinterpret_cast<const sockaddr *>(&dest), sizeof dest);
        if (n < 0 && errno == EINTR)
            continue;
        return n == ssize_t(sizeof packet);
    }
}

Outcome receiveEcho(int fd, Kind kind, quint16 id, quint16 sequence, quint32 *from, bool *intact)
{
    unsigned char buffer[1500];
    for (;;) {
        sockaddr_in sa = {};
        socklen_t len = sizeof sa;
        const ssize_t n
            = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&sa), &len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Pending;
            return Failure;
        }
        // A raw socket hands over every ICMP message of the host, IP header first.
        const EchoPacket::Match match
            = EchoPacket::readReply(buffer, size_t(n), kind == Raw, id, sequence, kind == Raw);
        // Unrelated messages are dropped and reading goes on, so they cannot hide an answer queued
        // behind them; the loop ends once the queue is empty.
        if (match == EchoPacket::Other)
            continue;
        *from = ntohl(sa.sin_addr.s_addr);
        *intact = match == EchoPacket::Reply;
        return Reply;
    }
}

QByteArray interfaceFor(quint32 target)
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return QByteArray();
    QByteArray best;
    int bestPrefix = -1;
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask)
            continue;
        const quint32 own
            = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        const quint32 mask
            = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_netmask)->sin_addr.s_addr);
        if (own == target) {
            best = i->ifa_name;
            break;
        }
        const int prefix = __builtin_popcount(mask);
        if (mask != 0 && (own & mask) == (target & mask) && prefix > bestPrefix) {
            best = i->ifa_name;
            bestPrefix = prefix;
        }
    }
    ::freeifaddrs(list);
    return best;
}

} // namespace IcmpEngine
