#include "tftpudplink.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cstring>

Q_LOGGING_CATEGORY(lcTftpLink, "nerovia.business.tftp.link")

class CTftpUdpLinkPrivate
{
public:
    QHostAddress address;
    QUdpSocket *socket = nullptr; // child of the link
    int errorNumber = 0;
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
    if (d->socket->state() != QAbstractSocket::UnconnectedState)
        return false;
    int errorNumber = 0;
    const int fd = openSocket(d->address, port, &errorNumber);
    if (fd < 0) {
        d->errorNumber = errorNumber;
        qCWarning(lcTftpLink) << objectName() << "cannot bind" << d->address.toString() << port
                              << std::strerror(errorNumber);
        return false;
    }
    return d->socket->setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite);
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

int CTftpUdpLink::errorNumber() const
{
    return d->errorNumber;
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
