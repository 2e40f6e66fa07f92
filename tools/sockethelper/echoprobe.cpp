/*
 * Finds out whether an IPv4 address is in use by sending it one ICMP echo. serveProbe() checks the
 * three words of the request, has classify() decide whether the target may be probed at all, and
 * only then opens the raw socket, which takes CAP_NET_RAW and gives up every capability again.
 * awaitReply() filters what arrives until the matching reply or the deadline, and the result goes
 * back as a single answer. Addresses are compared in host byte order throughout, with 0 standing
 * for nobody.
 */
#include "echoprobe.h"

#include "capabilities.h"
#include "channel.h"
#include "echopacket_linux.h"
#include "requestwords.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ifaddrs.h>
#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The probe asks whether an address is taken right now; a longer wait proves nothing more.
constexpr int MaxTimeoutMs = 2000;

enum Target { Refused, LocalAddress, OnLink };

// A missing netmask gives 0, which onNetworkOf() rejects, so such an interface has no neighbours
// to probe.
uint32_t maskOf(const sockaddr *netmask)
{
    return netmask && netmask->sa_family == AF_INET
        ? ntohl(reinterpret_cast<const sockaddr_in *>(netmask)->sin_addr.s_addr)
        : 0;
}

bool onNetworkOf(uint32_t target, uint32_t own, uint32_t mask)
{
    // A /31 has no network and broadcast address; a /32 has no neighbour at all.
    if (mask == 0 || mask == 0xFFFFFFFFu || (target & mask) != (own & mask) || target == own)
        return false;
    if (mask == 0xFFFFFFFEu)
        return true;
    const uint32_t host = target & ~mask;
    return host != 0 && host != ~mask;
}

// Only an address of this computer or a neighbour on the interface's own network: the helper
// is no tool to send anything anywhere.
Target classify(uint32_t target, const char *interfaceName)
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return Refused;
    Target result = Refused;
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t own
            = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        // An address of this computer counts on whichever interface it sits and overrides an
        // earlier OnLink. That is why a match below does not end the loop.
        if (own == target) {
            result = LocalAddress;
            break;
        }
        if (std::strcmp(i->ifa_name, interfaceName) == 0
            && onNetworkOf(target, own, maskOf(i->ifa_netmask)))
            result = OnLink;
    }
    ::freeifaddrs(list);
    return result;
}

int64_t nowMs()
{
    // The monotonic clock keeps the deadline and the measured time right when the system time is
    // set meanwhile.
    timespec t = {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int openSocket(Target target, const char *interfaceName)
{
    if (!Capabilities::keepOnly(CAP_NET_RAW))
        return -1;
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return -1;
    // A time-to-live of 1 keeps the echo on the local network: a router would discard it instead
    // of forwarding it.
    const int ttl = 1;
    // A set bit blocks its ICMP type. Echo reply is type 0, so the mask is 0xFFFFFFFE and only
    // replies come through.
    icmp_filter filter = {~(1u << ICMP_ECHOREPLY)};
    // The first option that fails stops the chain and leaves its errno for the caller. A local
    // address is not tied to the device, because Linux delivers such traffic over loopback.
    const bool ok = ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0
        && ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0
        && (target == LocalAddress
            || ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName,
                   socklen_t(std::strlen(interfaceName) + 1))
                == 0);
    // The socket is open: the capability is not needed for sending on it.
    Capabilities::dropAll();
    if (!ok) {
        // close() may change errno, which serveProbe() reports.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// Waits for the reply to this echo until the deadline; the answering address or 0.
uint32_t awaitReply(int fd, uint16_t id, uint16_t sequence, int64_t deadline)
{
    unsigned char buffer[1500];
    for (;;) {
        // Computed anew each round, so unrelated packets cannot stretch the wait beyond the
        // deadline.
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            return 0;
        pollfd p = {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return 0;
        sockaddr_in from = {};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(
            fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &len);
        // A failed read decides nothing; the loop goes back to poll() for the time that is left.
        if (n < 0)
            continue;
        // A raw socket also sees replies meant for other programs, such as a ping running
        // alongside; the id and sequence single out ours, and the rest is passed over as Other.
        switch (EchoPacket::readReply(buffer, size_t(n), true, id, sequence, true)) {
        case EchoPacket::Reply:
            return ntohl(from.sin_addr.s_addr);
        case EchoPacket::DamagedReply:
            // Not our data back: no proof of a live host.
            return 0;
        case EchoPacket::Other:
            break;
        }
    }
}

} // namespace

int serveProbe(const char *addressText, const char *interfaceName, const char *timeoutText)
{
    in_addr parsed = {};
    if (::inet_pton(AF_INET, addressText, &parsed) != 1)
        return Channel::refuse(EINVAL, "bad address");
    int timeoutMs = 0;
    if (!RequestWords::toNumber(timeoutText, 1, MaxTimeoutMs, &timeoutMs))
        return Channel::refuse(EINVAL, "the time-out is 1 to 2000 ms");
    if (!RequestWords::isInterfaceName(interfaceName))
        return Channel::refuse(EINVAL, "bad interface name");
    const uint32_t target = ntohl(parsed.s_addr);
    // Decided before any socket exists, so a refused target causes no traffic.
    const Target kind = classify(target, interfaceName);
    if (kind == Refused)
        return Channel::refuse(EACCES, "only a neighbour on the interface's network is probed");

    const int fd = openSocket(kind, interfaceName);
    if (fd < 0)
        return Channel::fail(errno, "socket");
    uint16_t id = 0;
    uint16_t sequence = 0;
    // Without random bytes the low 16 bits of the process id serve instead.
    if (::getrandom(&id, sizeof id, 0) != sizeof id)
        id = uint16_t(::getpid());
    // Wraps at 16 bits: id 1000 gives 31007, while id 3000 gives 93007 - 65536 = 27471.
    sequence = uint16_t(id * 31 + 7);
    unsigned char packet[EchoPacket::Size];
    EchoPacket::buildRequest(id, sequence, packet);
    sockaddr_in dest = {};
    dest.sin_family = AF_INET;
    dest.sin_addr = parsed;
    const int64_t start = nowMs();
    ssize_t sent = 0;
    while ((sent = ::sendto(fd, packet, sizeof packet, MSG_NOSIGNAL,
                reinterpret_cast<const sockaddr *>(&dest), sizeof dest))
            < 0
        && errno == EINTR) { }
    // An echo that cannot go out finds nobody: the address counts as free, as a silent one.
    const uint32_t from
        = sent == ssize_t(sizeof packet) ? awaitReply(fd, id, sequence, start + timeoutMs) : 0;
    ::close(fd);
    // Silence, a damaged reply and a failed send all end here as "free"; the exit code tells only
    // whether the answer was delivered.
    if (from == 0)
        return Channel::answer("free") ? 0 : 1;
    char text[64];
    const in_addr fromAddress = {htonl(from)};
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &fromAddress, dotted, sizeof dotted);
    std::snprintf(text, sizeof text, "busy %s %lld", dotted, (long long)(nowMs() - start));
    return Channel::answer(text) ? 0 : 1;
}
