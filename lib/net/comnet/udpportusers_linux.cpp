// The UDP table of /proc and the socket diagnostics of netlink: /proc/net/udp does not show
// SO_BINDTODEVICE, the diagnostics do. The holders are found through /proc/PID/fd.

#include "udpportusers.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Socket inode to the interface it is tied to, for the UDP sockets on port.
QHash<quint64, int> boundInterfaces(quint16 port)
{
    QHash<quint64, int> out;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    // Without the diagnostics the map stays empty: sockets() then leaves ifindex at 0, and
    // clashing() counts such sockets as tied to no interface.
    if (fd < 0)
        return out;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_UDP;
    // A bit mask of socket states; all bits are set so that no state is filtered out.
    message.request.idiag_states = ~0u;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(
            fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        < 0) {
        ::close(fd);
        return out;
    }
    // The bytes are read through nlmsghdr pointers, so the buffer needs that type's alignment.
    alignas(nlmsghdr) char buffer[16384];
    bool done = false;
    // A dump can take several datagrams with several messages in each, until NLMSG_DONE. A failing
    // recv() ends the loop too, and what was collected so far is kept.
    while (!done) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        int left = int(n);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const auto *entry = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
            // The request names no port, so the choice is made here. idiag_sport is in network
            // order: on a little-endian machine port 67 (0x0043) reads as 0x4300 before ntohs().
            if (ntohs(entry->id.idiag_sport) == port)
                out.insert(entry->idiag_inode, int(entry->id.idiag_if));
        }
    }
    ::close(fd);
    return out;
}

} // namespace

QList<CUdpPortUsers::Socket> CUdpPortUsers::sockets(quint16 port)
{
    QFile f(QStringLiteral("/proc/net/udp"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Socket> sockets = parseProcNetUdp(f.readAll(), port);
    // The two reads are joined by inode. A socket missing from the second one gets value()'s
    // default 0, the same as tied to no interface.
    const QHash<quint64, int> tied = boundInterfaces(port);
    for (Socket &s : sockets)
        s.ifindex = tied.value(s.inode);
    return sockets;
}

QList<CUdpPortUsers::Holder> CUdpPortUsers::holders(const QList<Socket> &sockets)
{
    QSet<quint64> inodes;
    for (const Socket &s : sockets)
        inodes.insert(s.inode);
    QList<Holder> found;
    if (inodes.isEmpty())
        return found;
    // Names sort as text, so pid 1000 comes before pid 812, and describe() keeps that order.
    const QStringList pids
        = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &pidText : pids) {
        // Entries such as "self" or "sys" are not numbers and are passed over.
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        if (!ok)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        // QDir::System is needed to list links that lead to sockets. A directory this user may not
        // read gives an empty list, which skips the process.
        const QStringList fds
            = QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fdName : fds) {
            // "socket:[", 20 digits and "]" make 29 characters, so a socket link fits. readlink()
            // adds no terminator; the length comes from n.
            char link[64] = {};
            const QByteArray path = (fdDir + QLatin1Char('/') + fdName).toLocal8Bit();
            const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
            if (n <= 0)
                continue;
            if (!inodes.contains(socketInode(QByteArray(link, int(n)))))
                continue;
            Holder holder;
            holder.pid = pid;
            // The process may have ended by now; it is then still reported, with its pid and an
            // empty name.
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                holder.program = programName(comm.readAll());
            found.append(holder);
            // One matching descriptor is enough, so a process is listed once however many of the
            // sockets it holds.
            break;
        }
    }
    return found;
}
