/*
 * Opens UDP sockets on one interface and looks up interfaces by name or IPv4 address. open() binds
 * first, then ties the socket to the interface through bindToDevice(), and joins a multicast group
 * last. The lookups ask the system each time and keep nothing, and failures come back as false or
 * an empty string.
 */
#include "simsocket.h"

#include <QNetworkInterface>
#include <QUdpSocket>
#include <QVariant>

bool CSimSocket::open(QUdpSocket &socket, const QString &interfaceName, const QHostAddress &address,
    quint16 port, const QHostAddress &group, QString *error)
{
    if (!socket.bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("cannot bind %1:%2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(socket.errorString());
        return false;
    }
    // Has to follow bind(), which creates the descriptor that the socket option is set on.
    if (!bindToDevice(socket, interfaceName, error))
        return false;
    const QNetworkInterface intf = QNetworkInterface::interfaceFromName(interfaceName);
    if (!group.isNull()) {
        if (!socket.joinMulticastGroup(group, intf)) {
            *error = QStringLiteral("cannot join %1 on %2: %3")
                         .arg(group.toString(), interfaceName, socket.errorString());
            return false;
        }
        // Sending uses the same interface as the membership. A TTL of 1 keeps multicast on the
        // local network, and loopback is turned off.
        socket.setMulticastInterface(intf);
        socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(0));
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    }
    return true;
}

QString CSimSocket::resolveInterface(const QString &nameOrAddress)
{
    const QHostAddress address(nameOrAddress);
    // Text that is no IPv4 address, such as "eth0", is taken as an interface name and returned
    // only if that interface exists.
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return QNetworkInterface::interfaceFromName(nameOrAddress).isValid() ? nameOrAddress
                                                                             : QString();
    for (const QNetworkInterface &intf : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &e : intf.addressEntries()) {
            if (e.ip() == address)
                return intf.name();
        }
    }
    return QString();
}

bool CSimSocket::interfaceAddress(const QString &interfaceName, QHostAddress *address, int *prefix)
{
    const QNetworkInterface intf = QNetworkInterface::interfaceFromName(interfaceName);
    for (const QNetworkAddressEntry &e : intf.addressEntries()) {
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
            *address = e.ip();
            *prefix = e.prefixLength();
            return true;
        }
    }
    // The outputs are untouched here, so a caller's default prefix survives.
    return false;
}
