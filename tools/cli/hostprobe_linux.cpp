/*
 * Finds out what this process may do on the host's network, mostly by trying it: a socket is
 * opened, the bind or group join attempted, and the socket closed again, so no port or membership
 * stays held. Capabilities, sysctls and file attributes are read from the system instead. The
 * methods share no state and can be called in any order. Both public bind probes end in bindUdp(),
 * and the questions about existing sockets go to CUdpPortUsers.
 */
#include "hostprobe.h"

#include <QFile>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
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
    // Interface index 0 leaves the socket untied.
    return bindUdp(address.toIPv4Address(), 0, port, detail);
}

CHostProbe::BindResult CHostProbe::tryBindUdpOnInterface(int ifindex, quint16 port, QString *detail)
{
    // Address 0 is the wildcard address.
    return bindUdp(0, ifindex, port, detail);
}

CHostProbe::BindResult CHostProbe::bindUdp(
    quint32 address, int ifindex, quint16 port, QString *detail)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *detail = errnoText(errno);
        return BindFailed;
    }
    char name[IF_NAMESIZE] = {};
    // SO_BINDTODEVICE wants the interface's name rather than its index, hence the lookup; the
    // length includes the closing null.
    if (ifindex > 0 && ::if_indextoname(unsigned(ifindex), name))
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, socklen_t(std::strlen(name) + 1));
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    const int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc == 0)
        return BindOk;
    *detail = errnoText(error);
    // These two mean a missing privilege and EADDRINUSE a rival socket. Any other error, such as
    // an address this host does not have, ends as BindFailed.
    if (error == EACCES || error == EPERM)
        return BindNoPrivilege;
    if (error == EADDRINUSE)
        return BindInUse;
    return BindFailed;
}

QList<CHostProbe::UdpSocket> CHostProbe::udpSockets(quint16 port)
{
    return CUdpPortUsers::sockets(port);
}

QList<CHostProbe::PortHolder> CHostProbe::holders(const QList<UdpSocket> &sockets)
{
    return CUdpPortUsers::holders(sockets);
}

CHostProbe::IcmpKind CHostProbe::icmpSocketKind(QString *detail)
{
    // Linux opens this kind to the groups in ping_group_range, while the raw socket below needs
    // CAP_NET_RAW; a process may have either one without the other.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        ::close(fd);
        return IcmpDatagram;
    }
    // Turned into text now, because the next socket() call may replace errno.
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
    mreq.imr_ifindex = interfaceIndex;
    const int rc = ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq);
    // Saved at once: leaving the group and closing the socket can both change errno.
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
    // Version 3 of the call fills two data blocks of 32 capabilities each, hence the array of two.
    // Pid 0 asks about the caller itself.
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Capability 13 is bit 13 of word 0 and 40 is bit 8 of word 1; from 64 on the word would lie
    // outside the array.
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
    // With a first port of 80, port 80 passes and 67 does not. If the setting cannot be read or is
    // no number, the usual limit of 1024 applies.
    return port >= (ok ? first : 1024);
}

bool CHostProbe::hasFileCapabilities(const QString &path, QString *detail)
{
    vfs_ns_cap_data data = {};
    const ssize_t n = ::getxattr(
        QFile::encodeName(path).constData(), "security.capability", &data, sizeof data);
    // ENODATA means that the file has no capability attribute at all, which is told apart from a
    // file that cannot be examined.
    if (n < 0) {
        *detail = errno == ENODATA ? QStringLiteral("none set") : errnoText(errno);
        return false;
    }
    // Anything shorter than the smallest attribute format would leave data[0] only partly filled.
    if (size_t(n) < XATTR_CAPS_SZ_1) {
        *detail = QStringLiteral("unreadable capability set");
        return false;
    }
    // Both capabilities, numbers 10 and 13, lie in the first 32, so data[0] is enough to test
    // them.
    const quint32 wanted = 1u << CAP_NET_BIND_SERVICE | 1u << CAP_NET_RAW;
    const quint32 magic = quint32(qFromLittleEndian(data.magic_etc));
    const quint32 permitted = qFromLittleEndian(data.data[0].permitted);
    QStringList missing;
    if ((permitted & wanted) != wanted)
        missing << QStringLiteral("cap_net_bind_service,cap_net_raw not permitted");
    // A file has a single effective flag for its whole set. Without it the program starts with the
    // capabilities permitted but not in force.
    if (!(magic & VFS_CAP_FLAGS_EFFECTIVE))
        missing << QStringLiteral("not effective");
    *detail = missing.join(QLatin1String(", "));
    return missing.isEmpty();
}

bool CHostProbe::fileExists(const QString &path)
{
    // stat() follows links, so a link to a regular file counts, while a directory or a device does
    // not.
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void CHostProbe::closeSocket(int fd)
{
    // A negative descriptor, as a failed socket() returns, is ignored.
    if (fd >= 0)
        ::close(fd);
}

uint CHostProbe::userId()
{
    // The effective id, which differs from the real one in a set-user-ID program.
    return uint(::geteuid());
}

int CHostProbe::reversePathFilter(const QString &interfaceName)
{
    // The net sysctls answer for the network namespace of whoever opens them.
    const auto read = [](const QString &conf) {
        QFile f(QStringLiteral("/proc/sys/net/ipv4/conf/%1/rp_filter").arg(conf));
        bool ok = false;
        const int value = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt(&ok) : -1;
        return ok ? value : -1;
    };
    // The name becomes part of a path: a slash or a name such as ".." would lead out of the
    // interface's folder.
    if (interfaceName.isEmpty() || interfaceName.contains(QLatin1Char('/'))
        || interfaceName.startsWith(QLatin1Char('.')))
        return -1;
    const int all = read(QStringLiteral("all"));
    const int port = read(interfaceName);
    // An "all" of 2 and an interface value of 1 give 2. If either cannot be read the answer is -1,
    // since the larger of the two is then unknown.
    return all < 0 || port < 0 ? -1 : qMax(all, port);
}
