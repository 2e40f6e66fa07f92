/*
 * Answers questions about ports, sockets and privileges by trying them on the running Linux kernel
 * or by reading what it publishes. Trial sockets are closed again before a probe returns, so no
 * port stays bound and no group stays joined. To name who holds a port, udpSockets() reads the
 * socket table and adds the interface ties from boundInterfaces(); holders() then matches the
 * inodes with the open descriptors of the processes. Nothing is kept between calls, so an answer
 * holds only for the moment it was asked.
 */
#include "hostprobe.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CHostProbe::BindResult CHostProbe::tryBindUdp(
    const QHostAddress &address, quint16 port, QString *detail)
{
    return bindUdp(address.toIPv4Address(), 0, port, detail);
}

CHostProbe::BindResult CHostProbe::tryBindUdpOnInterface(int ifindex, quint16 port, QString *detail)
{
    return bindUdp(0, ifindex, port, detail);
}

// Shared trial behind both public variants: address 0 is the wildcard address, and ifindex 0 means
// no tie to an interface.
CHostProbe::BindResult CHostProbe::bindUdp(
    quint32 address, int ifindex, quint16 port, QString *detail)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *detail = errnoText(errno);
        return BindFailed;
    }
    char name[IF_NAMESIZE] = {};
    // SO_BINDTODEVICE takes a name and not an index, hence the lookup. It has to come before
    // bind(), because the kernel takes the tie into account when it looks for a conflict.
    if (ifindex > 0 && ::if_indextoname(unsigned(ifindex), name))
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name) + 1));
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    const int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    // Saved at once, since close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc == 0)
        return BindOk;
    *detail = errnoText(error);
    if (error == EACCES || error == EPERM)
        return BindNoPrivilege;
    if (error == EADDRINUSE)
        return BindInUse;
    return BindFailed;
}

// Asks the kernel for its IPv4 UDP sockets and picks those on the port here. A failure gives an
// empty or partial table, which udpSockets() then reads as "tied to no interface".
QHash<quint64, int> CHostProbe::boundInterfaces(quint16 port)
{
    // /proc/net/udp does not show SO_BINDTODEVICE; the socket diagnostics of netlink do.
    QHash<quint64, int> out;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return out;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump returns the whole table instead of one socket, so the reply can span several messages
    // and several reads.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_UDP;
    // All state bits are set, so that no socket is left out because of its state.
    message.request.idiag_states = ~0u;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(
            fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        < 0) {
        ::close(fd);
        return out;
    }
    // The message headers are read in place, so the buffer needs their alignment.
    alignas(nlmsghdr) char buffer[16384];
    bool done = false;
    while (!done) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        int left = int(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            // Either type closes the dump; without this test the outer loop would block in recv()
            // waiting for more.
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const auto *entry = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
            if (ntohs(entry->id.idiag_sport) == port)
                out.insert(entry->idiag_inode, int(entry->id.idiag_if));
        }
    }
    ::close(fd);
    return out;
}

QList<CHostProbe::UdpSocket> CHostProbe::udpSockets(quint16 port)
{
    QFile f(QStringLiteral("/proc/net/udp"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<UdpSocket> sockets = parseProcNetUdp(f.readAll(), port);
    const QHash<quint64, int> tied = boundInterfaces(port);
    // value() gives 0 for an inode that the netlink answer did not contain, the same as for an
    // untied socket.
    for (UdpSocket &s : sockets)
        s.ifindex = tied.value(s.inode);
    return sockets;
}

// Searches /proc/PID/fd for links to the given inodes. A process whose descriptors may not be
// listed yields no names and is passed over without an error.
QList<CHostProbe::PortHolder> CHostProbe::holders(const QList<UdpSocket> &sockets)
{
    QSet<quint64> inodes;
    for (const UdpSocket &s : sockets)
        inodes.insert(s.inode);
    QList<PortHolder> found;
    if (inodes.isEmpty())
        return found;
    const QStringList pids
        = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &pidText : pids) {
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        // /proc also has entries such as "net" and "sys"; only numeric names are processes.
        if (!ok)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        // The descriptor links of sockets point to no existing path, and QDir lists such links
        // only with QDir::System.
        const QStringList fds
            = QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fdName : fds) {
            // readlink() writes no terminating null, so the returned length bounds the text.
            // "socket:[" with 20 digits and "]" takes 29 characters, so a socket link fits; a
            // longer path is cut, which does no harm as it cannot match.
            char link[64] = {};
            const QByteArray path = (fdDir + QLatin1Char('/') + fdName).toLocal8Bit();
            const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
            if (n <= 0)
                continue;
            if (!inodes.contains(socketInode(QByteArray(link, int(n)))))
                continue;
            PortHolder holder;
            holder.pid = pid;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            // The process may have ended meanwhile; it is then still reported, with an empty
            // program name.
            if (comm.open(QIODevice::ReadOnly))
                holder.program = QString::fromLocal8Bit(comm.readAll().trimmed());
            found.append(holder);
            // One match is enough: a process appears once even if it holds several of the sockets.
            break;
        }
    }
    return found;
}

// The two kinds have separate permissions: ping_group_range governs datagram sockets and
// CAP_NET_RAW raw ones, so either may work without the other. *detail is set only when both fail.
CHostProbe::IcmpKind CHostProbe::icmpSocketKind(QString *detail)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        ::close(fd);
        return IcmpDatagram;
    }
    // Turned into text before the second socket() call can replace errno.
    const QString datagramError = errnoText(errno);
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        ::close(fd);
        return IcmpRaw;
    }
    *detail = QStringLiteral("datagram socket: %1; raw socket: %2")
                  .arg(datagramError, errnoText(errno));
    return IcmpNone;
}

bool CHostProbe::joinGroup(const QHostAddress &group, int interfaceIndex, QString *detail)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *detail = errnoText(errno);
        return false;
    }
    ip_mreqn mreq = {};
    mreq.imr_multiaddr.s_addr = htonl(group.toIPv4Address());
    // The index alone selects the interface; the local address in the structure stays zero.
    mreq.imr_ifindex = interfaceIndex;
    const int rc = ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq);
    const int error = errno;
    if (rc == 0)
        ::setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &mreq, sizeof mreq);
    ::close(fd);
    if (rc != 0)
        *detail = errnoText(error);
    return rc == 0;
}

bool CHostProbe::hasCapability(int capability)
{
    __user_cap_header_struct header = {};
    __user_cap_data_struct data[2] = {};
    // Version 3 spreads the capability bits over two 32-bit words, hence the two data elements. A
    // pid of 0 means the caller itself.
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_NET_BIND_SERVICE is number 10, so word 0, bit 10. Numbers from 64 up would lie outside
    // data and count as not held.
    const int word = capability / 32;
    if (word > 1)
        return false;
    return (data[word].effective & (1u << (capability % 32))) != 0;
}

bool CHostProbe::mayBindPort(quint16 port)
{
    if (hasCapability(CAP_NET_BIND_SERVICE))
        return true;
    // The first port anybody may bind, for this network namespace.
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_unprivileged_port_start"));
    bool ok = false;
    const int first = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&ok) : 0;
    // 1024 is the kernel's usual limit, used when the file cannot be read or parsed. With it port
    // 67 is refused and 1024 allowed; a limit of 0 allows every port.
    return port >= (ok ? first : 1024);
}

bool CHostProbe::hasFileCapabilities(const QString &path, QString *detail)
{
    vfs_ns_cap_data data = {};
    // This structure is the longest of the known layouts, so the shorter, older ones fit in it
    // too.
    const ssize_t n = ::getxattr(
        QFile::encodeName(path).constData(), "security.capability", &data, sizeof data);
    if (n < 0) {
        *detail = errno == ENODATA ? QStringLiteral("none set") : errnoText(errno);
        return false;
    }
    // The shortest layout already covers the magic word and data[0]. That is all that is read
    // below, as both wanted capabilities have numbers under 32.
    if (size_t(n) < XATTR_CAPS_SZ_1) {
        *detail = QStringLiteral("unreadable capability set");
        return false;
    }
    const quint32 wanted = 1u << CAP_NET_BIND_SERVICE | 1u << CAP_NET_RAW;
    // The attribute is stored little-endian whatever the machine.
    const quint32 magic = quint32(qFromLittleEndian(data.magic_etc));
    const quint32 permitted = qFromLittleEndian(data.data[0].permitted);
    QStringList missing;
    if ((permitted & wanted) != wanted)
        missing << QStringLiteral("cap_net_bind_service,cap_net_raw not permitted");
    // A file has one effective flag for its whole set instead of one per capability, and it sits
    // in the magic word.
    if (!(magic & VFS_CAP_FLAGS_EFFECTIVE))
        missing << QStringLiteral("not effective");
    *detail = missing.join(QLatin1String(", "));
    return missing.isEmpty();
}

bool CHostProbe::fileExists(const QString &path)
{
    struct stat st = {};
    // stat() follows symbolic links, so a link to a regular file counts, while a directory does
    // not.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void CHostProbe::closeSocket(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

uint CHostProbe::userId()
{
    return uint(::geteuid());
}
