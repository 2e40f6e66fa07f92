/*
 * Puts the Linux socket calls behind functions that take addresses and ports in host byte order
 * and convert them at the system boundary. The functions keep no state; the caller owns the
 * descriptor and passes it in. CUdpSocket creates one, sets its options, ties and binds it, then
 * sends and receives. After a failed call it reads errno and hands it to the predicates at the
 * end, which sort it into the cases it treats differently.
 */
#include "udpsocketengine_p.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace UdpEngine {

namespace {

sockaddr_in socketAddress(quint32 address, quint16 port)
{
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

} // namespace

int create()
{
    // Non-blocking is essential: sn_read() reads until EAGAIN, and a blocking socket would stall
    // the event loop there.
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
}

void close(int fd)
{
    // A negative descriptor is accepted and ignored.
    if (fd >= 0)
        ::close(fd);
}

bool setOption(int fd, Option option, bool enable)
{
    const int value = enable ? 1 : 0;
    switch (option) {
    case Broadcast:
        return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
    case ReuseAddress:
        return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
    case MulticastLoop: {
        const unsigned char loop = enable ? 1 : 0;
        return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0;
    }
    }
    return false;
}

// The option wants a name, so the index is translated first; this fails if the interface has gone.
// The length includes the final zero, 5 for "eth0".
bool bindToDevice(int fd, int ifindex)
{
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(unsigned(ifindex), name))
        return false;
    return ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name) + 1))
        == 0;
}

bool bind(int fd, quint32 address, quint16 port)
{
    const sockaddr_in sa = socketAddress(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0;
}

// dup3() closes the old socket behind fd and puts the given one there in a single step, so the
// number stays valid for its notifier. On success given is closed; on failure both descriptors
// stay open and the caller still owns given.
int adopt(int given, int fd)
{
    if (::dup3(given, fd, O_CLOEXEC) < 0)
        return -1;
    ::close(given);
    // The helper's socket is non-blocking already; status flags travel with it, but say so.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return fd;
}

// Gives the port the system chose after a bind to port 0. A negative descriptor or a failed query
// gives 0.
quint16 localPort(int fd)
{
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

quint32 localAddress(int fd)
{
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return 0;
    return ntohl(sa.sin_addr.s_addr);
}

long sendTo(
    int fd, const char *data, uint len, quint32 to, quint16 port, quint32 source, int ifindex)
{
    sockaddr_in dest = socketAddress(to, port);
    iovec iov = {const_cast<char *>(data), len};
    msghdr msg = {};
    msg.msg_name = &dest;
    msg.msg_namelen = sizeof dest;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // Aligned for the cmsghdr that is written into it, and zeroed so that no padding carries stray
    // bytes.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (source != 0 || ifindex != 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr *cm = CMSG_FIRSTHDR(&msg);
        cm->cmsg_level = IPPROTO_IP;
        cm->cmsg_type = IP_PKTINFO;
        cm->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info = {};
        info.ipi_ifindex = ifindex;
        info.ipi_spec_dst.s_addr = htonl(source);
        // Copied bytewise, since the data area need not be aligned for in_pktinfo.
        std::memcpy(CMSG_DATA(cm), &info, sizeof info);
    }
    for (;;) {
        const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        // A signal interrupted the call before anything was sent, so the send is repeated rather
        // than reported.
        if (n < 0 && errno == EINTR)
            continue;
        return long(n);
    }
}

// A result of 0 is an empty datagram, not an end of stream. from and port are written only when
// the result is not negative.
long receiveFrom(int fd, char *buffer, uint size, quint32 *from, quint16 *port)
{
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    for (;;) {
        const ssize_t n = ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr *>(&sa), &len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n >= 0) {
            *from = sa.sin_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
            *port = sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
        }
        return long(n);
    }
}

bool setMulticastInterface(int fd, quint32 local, int ifindex)
{
    ip_mreqn m = {};
    m.imr_address.s_addr = htonl(local);
    m.imr_ifindex = ifindex;
    return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m) == 0;
}

// The result of the second option is ignored, since the join itself already stands.
bool joinGroup(int fd, quint32 group, quint32 local, int ifindex)
{
    ip_mreqn m = {};
    m.imr_multiaddr.s_addr = htonl(group);
    m.imr_address.s_addr = htonl(local);
    m.imr_ifindex = ifindex;
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0)
        return false;
    // Only the groups this socket joined, not every group some socket of the host joined.
    const int all = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all);
    return true;
}

// Stops at the first interface with the address. 0 means that none holds it or that the list could
// not be read, which bind() takes as no tie.
int interfaceHolding(quint32 address)
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 0;
    int index = 0;
    for (ifaddrs *i = list; i && !index; i = i->ifa_next) {
        // Entries without an address have a null pointer here, so that is tested before the
        // family.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const auto *sa = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        if (ntohl(sa->sin_addr.s_addr) == address)
            index = int(::if_nametoindex(i->ifa_name));
    }
    ::freeifaddrs(list);
    return index;
}

bool isAddressInUse(int error)
{
    return error == EADDRINUSE;
}

bool isNotPermitted(int error)
{
    return error == EACCES || error == EPERM;
}

bool isWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// sn_read() passes over these errors and goes on reading instead of disabling the notifier.
bool isNetworkFailure(int error)
{
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH
        || error == ENETDOWN || error == EHOSTDOWN;
}

} // namespace UdpEngine
