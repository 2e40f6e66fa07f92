#ifndef UDPPORTUSERS_H
#define UDPPORTUSERS_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

/// Who uses a UDP port on this computer: the sockets bound to it in this network namespace
/// (with the interface each is tied to) and the processes that hold them. Another BOOTP,
/// DHCP or TFTP server is named this way, by the console's host check and by the wizard's.
///
///     const QList<CUdpPortUsers::Socket> sockets = CUdpPortUsers::sockets(67);
///     qWarning() << CUdpPortUsers::describe(CUdpPortUsers::holders(sockets)); // "dnsmasq (pid
///     812)"
class CUdpPortUsers
{
public:
    /// One socket of the UDP table.
    struct Socket
    {
        QHostAddress address;
        quint16 port = 0;
        uint uid = 0;
        quint64 inode = 0;
        /// The interface the socket is tied to (SO_BINDTODEVICE), 0 for none.
        int ifindex = 0;
    };

    /// A process that has one of the sockets open.
    struct Holder
    {
        qint64 pid = 0;
        /// Printable characters only: another user chooses it.
        QString program;
    };

    /// The UDP sockets on port in this network namespace.
    static QList<Socket> sockets(quint16 port);
    /// The sockets that keep our server from binding port: tied to ifindex (0: any interface)
    /// or to no interface, and bound to the wildcard address or to address.
    static QList<Socket> clashing(
        const QList<Socket> &sockets, int ifindex, const QHostAddress &address);
    /// The processes that hold one of the sockets (those this user may inspect).
    static QList<Holder> holders(const QList<Socket> &sockets);
    /// "dnsmasq (pid 812)" for each holder, else "a program of user N" for the first
    /// socket's owner, empty when there is no socket.
    static QString describe(const QList<Holder> &holders, const QList<Socket> &sockets);

    /// Parses a /proc/net/udp text; lines that do not parse are skipped.
    static QList<Socket> parseProcNetUdp(const QByteArray &text, quint16 port);
    /// A process's name as read from /proc (comm) made printable: control characters
    /// become '?', at most 32 characters.
    static QString programName(const QByteArray &comm);
    /// The inode of a "socket:[12345]" link text, 0 for anything else.
    static quint64 socketInode(const QByteArray &linkText);
};

#endif // UDPPORTUSERS_H
