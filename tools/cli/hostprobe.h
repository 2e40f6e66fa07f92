#ifndef HOSTPROBE_H
#define HOSTPROBE_H

#include "udpportusers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

/// The low-level questions of `nerovia-cli check`: can this process bind a port, who holds
/// it when it cannot, can it send ICMP echoes, can it join a multicast group.
class CHostProbe
{
public:
    enum BindResult { BindOk = 0, BindNoPrivilege = 1, BindInUse = 2, BindFailed = 3 };
    enum IcmpKind { IcmpNone = 0, IcmpDatagram = 1, IcmpRaw = 2 };

    /// A process that has a UDP socket on the port open.
    using PortHolder = CUdpPortUsers::Holder;
    /// One socket of a /proc/net/udp table.
    using UdpSocket = CUdpPortUsers::Socket;

    /// Binds a UDP socket to address:port the way our servers do without sharing
    /// (no SO_REUSEADDR), then closes it. *detail is the system's reason on failure.
    static BindResult tryBindUdp(const QHostAddress &address, quint16 port, QString *detail);
    /// The same for the wildcard address tied to one interface, as the BOOTP server binds
    /// on each interface: a server tied to another interface is no obstacle.
    static BindResult tryBindUdpOnInterface(int ifindex, quint16 port, QString *detail);
    /// The UDP sockets on port in this network namespace, with the interface each is tied to.
    static QList<UdpSocket> udpSockets(quint16 port);
    /// The processes that hold one of the sockets (those this user may inspect).
    static QList<PortHolder> holders(const QList<UdpSocket> &sockets);
    /// Parses a /proc/net/udp text; lines that do not parse are skipped.
    static QList<UdpSocket> parseProcNetUdp(const QByteArray &text, quint16 port);
    /// The inode of a "socket:[12345]" link text, 0 for anything else.
    static quint64 socketInode(const QByteArray &linkText);

    /// Which ICMP socket this process may open (datagram first, as the probe does).
    static IcmpKind icmpSocketKind(QString *detail);
    /// Joins group on the interface with that index and leaves it again.
    static bool joinGroup(const QHostAddress &group, int interfaceIndex, QString *detail);
    /// The kernel's reverse-path filter on the interface as it applies (the larger of the
    /// interface's and "all"): 0 off, 1 strict, 2 loose; -1 when it cannot be read.
    static int reversePathFilter(const QString &interfaceName);
    /// Whether the process holds the capability in its effective set.
    static bool hasCapability(int capability);
    /// Whether the system lets this process bind the port without the socket helper.
    static bool mayBindPort(quint16 port);
    /// Whether the file carries cap_net_bind_service and cap_net_raw, permitted and
    /// effective; *detail says what is missing.
    static bool hasFileCapabilities(const QString &path, QString *detail);
    static bool fileExists(const QString &path);
    static void closeSocket(int fd);
    /// The user's numeric id.
    static uint userId();

private:
    static BindResult bindUdp(quint32 address, int ifindex, quint16 port, QString *detail);
};

#endif // HOSTPROBE_H
