#include "tftpudplink.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QUdpSocket>

Q_LOGGING_CATEGORY(lcTftpLink, "nerovia.business.tftp.link")

class CTftpUdpLinkPrivate
{
public:
    QHostAddress address;
    QUdpSocket *socket = nullptr; // child of the link
};

CTftpUdpLink::CTftpUdpLink(const QHostAddress &address, const QString &name, QObject *parent)
    : CTftpLink(parent)
    , d(std::make_unique<CTftpUdpLinkPrivate>())
{
    setObjectName(name);
    d->address = address;
    d->socket = new QUdpSocket(this);
    d->socket->setObjectName(name);
    connect(d->socket, &QUdpSocket::readyRead, this, &CTftpUdpLink::readPending);
}

CTftpUdpLink::~CTftpUdpLink() = default;

bool CTftpUdpLink::bind(quint16 port)
{
    // Exclusive on purpose: on Linux a reusable UDP port can be bound a second time by
    // another program, which would then silently take part of the traffic.
    const bool ok = d->socket->bind(d->address, port, QUdpSocket::DontShareAddress);
    if (!ok)
        qCWarning(lcTftpLink) << objectName() << "bind" << d->address.toString() << port
                              << d->socket->errorString();
    return ok;
}

quint16 CTftpUdpLink::localPort() const
{
    return d->socket->localPort();
}

qint64 CTftpUdpLink::send(const QByteArray &packet, const QHostAddress &to, quint16 port)
{
    if (packet.isEmpty())
        return 0;
    return d->socket->writeDatagram(packet, to, port);
}

QString CTftpUdpLink::errorString() const
{
    return d->socket->errorString();
}

void CTftpUdpLink::readPending()
{
    // Everything queued is read in one wake-up; each datagram is judged on its own.
    while (d->socket->hasPendingDatagrams() && !isDeletionRequested()) {
        const QNetworkDatagram datagram = d->socket->receiveDatagram(8192);
        if (!datagram.isValid() || datagram.data().isEmpty())
            continue;
        emitSignal(&CTftpLink::datagramReceived, datagram.data(), datagram.senderAddress(),
            quint16(datagram.senderPort()));
    }
}
