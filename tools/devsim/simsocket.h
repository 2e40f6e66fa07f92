#ifndef SIMSOCKET_H
#define SIMSOCKET_H

#include <QHostAddress>
#include <QString>

class QUdpSocket;

/// Socket set-up shared by the emulator's endpoints. A device lives on one interface, so its
/// sockets bind the wildcard address (to hear broadcasts and multicast) and are tied to the
/// interface, so that nothing from another interface reaches them.
class CSimSocket
{
public:
    /// Binds address:port (address-reusable), ties the socket to the interface and, for a
    /// multicast group, joins it there. False with *error set on failure.
    static bool open(QUdpSocket &socket, const QString &interfaceName, const QHostAddress &address,
        quint16 port, const QHostAddress &group, QString *error);
    /// Ties the socket to the interface (SO_BINDTODEVICE on Linux).
    static bool bindToDevice(QUdpSocket &socket, const QString &interfaceName, QString *error);
    static bool setBroadcast(QUdpSocket &socket, QString *error);
    /// The interface named, or the one that holds the IPv4 address given instead of a name;
    /// empty when there is none.
    static QString resolveInterface(const QString &nameOrAddress);
    /// The interface's first IPv4 address and its prefix length; false when it has none.
    static bool interfaceAddress(const QString &interfaceName, QHostAddress *address, int *prefix);
    /// Puts an address on the interface, as a bootloader does with the one BOOTP gave it.
    static bool addAddress(
        const QString &interfaceName, const QHostAddress &address, int prefix, QString *error);
    static bool removeAddress(
        const QString &interfaceName, const QHostAddress &address, int prefix);
    /// Forgets the hardware addresses learnt on the interface, as a device that starts its
    /// bootloader knows none: it asks again (ARP) before it sends.
    static bool forgetNeighbours(const QString &interfaceName);
};

#endif // SIMSOCKET_H
