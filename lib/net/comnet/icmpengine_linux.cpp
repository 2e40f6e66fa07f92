/*
 * Opens a non-blocking IPv4 ICMP socket, sends echo requests and picks the matching reply out of
 * the queued messages. open() reports the kind of socket, which receiveEcho() needs because raw
 * input starts with the IP header and includes foreign traffic. The caller owns the descriptor and
 * hands it back to close(). When a system call fails, errno is left for the caller to report.
 */
#include "icmpengine_p.h"

#include "sockethelper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace IcmpEngine {

namespace {

constexpr int HeaderSize = 8;

// Adds up big-endian 16-bit words and returns the complement. For the bytes 08 00 00 00 00 01 00
// 02 the sum is 0x0803 and the result 0xF7FC.
quint16 checksum(const unsigned char *data, int len)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < len; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (len & 1)
        sum += quint32(data[len - 1] << 8);
    // Folds the carries back in, repeatedly because a fold can carry again: 0x1FFFF gives 0x10000,
    // then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Where the system admits neither an ICMP datagram socket nor a raw one for this user, the
// socket helper may open the raw one.
int rawFromHelper()
{
    const int refusal = errno;
    const CSocketHelper::Result r = CSocketHelper::openRawIcmp();
    if (r.status == CSocketHelper::Opened)
        return r.fd;
    // Reports the system's own refusal instead of whatever errno the helper call left.
    errno = refusal;
    return -1;
}

} // namespace

int open(int ttl, Kind *kind)
{
    *kind = None;
    // Admitted by net.ipv4.ping_group_range; needs no privilege.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        *kind = Datagram;
    } else {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        // Only a refusal for lack of permission goes to the helper; other errors fail at once.
        if (fd < 0 && (errno == EPERM || errno == EACCES))
            fd = rawFromHelper();
        if (fd < 0)
            return -1;
        *kind = Raw;
    }
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        // close() may change errno, and the caller needs the reason setsockopt() failed.
        const int saved = errno;
        ::close(fd);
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

bool sendEcho(
    int fd, Kind kind, quint32 target, quint16 id, quint16 sequence, const QByteArray &payload)
{
    Q_UNUSED(kind)
    QByteArray packet(HeaderSize, '\0');
    packet += payload;
    auto *p = reinterpret_cast<unsigned char *>(packet.data());
    p[0] = ICMP_ECHO;
    p[1] = 0;
    // A datagram socket replaces the identifier with its own and fills in the checksum.
    p[4] = uchar(id >> 8);
    p[5] = uchar(id);
    p[6] = uchar(sequence >> 8);
    p[7] = uchar(sequence);
    // The checksum bytes 2 and 3 are still zero here, as the sum requires; they are filled in
    // afterwards.
    const quint16 sum = checksum(p, int(packet.size()));
    p[2] = uchar(sum >> 8);
    p[3] = uchar(sum);

    sockaddr_in dest = {};
    dest.sin_family = AF_INET;
    dest.sin_addr.s_addr = htonl(target);
    for (;;) {
        const ssize_t n = ::sendto(fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL,
            reinterpret_cast<const sockaddr *>(&dest), sizeof dest);
        if (n < 0 && errno == EINTR)
            continue;
        return n == packet.size();
    }
}

Outcome receiveEcho(
    int fd, Kind kind, quint16 id, quint16 sequence, quint32 *from, QByteArray *data)
{
    unsigned char buffer[1500];
    // Skips messages that do not belong to this echo until a match is found or the queue is empty,
    // so one wake-up can consume several messages.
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
        const unsigned char *icmp = buffer;
        int icmpLen = int(n);
        if (kind == Raw) {
            // A raw socket hands over every ICMP message of the host, IP header first.
            if (icmpLen < 20)
                continue;
            // The low four bits give the header length in 4-byte words: 5 means 20 bytes, and
            // options make it longer.
            const int ihl = (buffer[0] & 0x0F) * 4;
            if (ihl < 20 || icmpLen < ihl)
                continue;
            icmp += ihl;
            icmpLen -= ihl;
        }
        if (icmpLen < HeaderSize || icmp[0] != ICMP_ECHOREPLY || icmp[1] != 0)
            continue;
        const quint16 replyId = quint16(icmp[4] << 8 | icmp[5]);
        const quint16 replySeq = quint16(icmp[6] << 8 | icmp[7]);
        // The identifier is compared for raw sockets only, as a datagram socket sends with one of
        // its own, which would not equal id. The sequence must match on both kinds, which discards
        // late answers to earlier probes.
        if ((kind == Raw && replyId != id) || replySeq != sequence)
            continue;
        *from = ntohl(sa.sin_addr.s_addr);
        *data = QByteArray(reinterpret_cast<const char *>(icmp + HeaderSize), icmpLen - HeaderSize);
        return Reply;
    }
}

} // namespace IcmpEngine
