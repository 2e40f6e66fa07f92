/*
 * Carries raw BOOTP datagrams between the emulated bootloaders and the network. open() must
 * succeed before send() does anything, and arriving packets leave through a signal without being
 * parsed here.
 */
#include "bootplink.h"

#include "simsocket.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

class CBootpLinkPrivate
{
public:
    QString interfaceName;
    QUdpSocket socket;
    bool open = false;
};

CBootpLink::CBootpLink(const QString &interfaceName, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CBootpLinkPrivate>())
{
    d->interfaceName = interfaceName;
    connect(&d->socket, &QUdpSocket::readyRead, this, &CBootpLink::readPending);
}

CBootpLink::~CBootpLink() = default;

bool CBootpLink::open(QString *error)
{
    if (d->open)
        return true;
    if (!CSimSocket::open(
            d->socket, d->interfaceName, QHostAddress::AnyIPv4, 68, QHostAddress(), error)
        || !CSimSocket::setBroadcast(d->socket, error)) {
        // The port may be bound already when enabling broadcast fails; closing it lets a later
        // open() start afresh.
        d->socket.close();
        return false;
    }
    d->open = true;
    return true;
}

bool CBootpLink::send(const QByteArray &datagram)
{
    // Before open() this is false without touching the socket; a partly written datagram counts as
    // a failure.
    return d->open
        && d->socket.writeDatagram(datagram, QHostAddress::Broadcast, 67) == datagram.size();
}

void CBootpLink::readPending()
{
    while (d->socket.hasPendingDatagrams()) {
        const QNetworkDatagram dg = d->socket.receiveDatagram(2048);
        if (dg.isValid())
            Q_EMIT datagramReceived(dg.data());
    }
}
