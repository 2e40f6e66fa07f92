#include "tftpclient.h"

#include "businesslog_p.h"
#include "relaychannellink.h"
#include "usbframe.h"

namespace {

enum { OpData = 3, OpError = 5, OpOptionAck = 6, FullDataPacket = 1028 };

} // namespace

class CTftpClientPrivate
{
public:
    QHostAddress serverAddress;
    quint16 serverPort = 69;
    QHostAddress localAddress = QHostAddress(QHostAddress::AnyIPv4);
    CRelayChannelLink *link = nullptr; // child of the client; the endpoint "tftpclientsoc"
    quint16 lastServerPort = 0;
    QByteArray referenceFrame;
};

CTftpClient::CTftpClient(const QHostAddress &server, QObject *parent, const char *name)
    : CObject(parent)
    , d(std::make_unique<CTftpClientPrivate>())
{
    if (name)
        setObjectName(QLatin1String(name));
    d->serverAddress = server;
}

CTftpClient::~CTftpClient() = default;

void CTftpClient::setServerPort(quint16 port)
{
    d->serverPort = port;
}

void CTftpClient::setLocalAddress(const QHostAddress &address)
{
    d->localAddress = address;
}

bool CTftpClient::start()
{
    if (d->link)
        return true;
    d->link = new CRelayChannelLink(d->localAddress, QStringLiteral("tftpclientsoc"), this);
    connect(d->link, &CTftpLink::datagramReceived, this, &CTftpClient::handleDatagram);
    if (!d->link->bind(0)) {
        qCWarning(lcTftpClient) << "cannot bind a port on the relay path";
        delete d->link;
        d->link = nullptr;
        return false;
    }
    return true;
}

void CTftpClient::forwardRequest(const QByteArray &frame)
{
    const CUsbFrame f(frame);
    if (!d->link || !f.isUdp())
        return;
    // Kept before sending: handleDatagram() discards everything while there is no reference frame.
    d->referenceFrame = frame;
    d->link->send(f.udpPayload(), d->serverAddress, d->serverPort);
}

void CTftpClient::forwardAck(const QByteArray &ack, quint16 port)
{
    if (!d->link)
        return;
    if (port == 0)
        port = d->lastServerPort;
    if (port == 0)
        return; // nothing came from the server yet: no transfer to acknowledge
    d->link->send(ack, d->serverAddress, port);
}

quint16 CTftpClient::localPort() const
{
    return d->link ? d->link->localPort() : 0;
}

quint16 CTftpClient::lastServerPort() const
{
    return d->lastServerPort;
}

quint16 CTftpClient::devicePort() const
{
    return CUsbFrame(d->referenceFrame).sourcePort();
}

QByteArray CTftpClient::frameFor(const QByteArray &payload) const
{
    // The request's sender becomes the receiver. If the device asked from port 2000 and the link
    // is bound to 40000, the frame goes from 40000 to 2000, whatever port the server used.
    const CUsbFrame ref(d->referenceFrame);
    return CUsbFrame::udp(ref.sourceMac(), ref.destinationMac(), ref.destinationAddress(),
        ref.sourceAddress(), localPort(), ref.sourcePort(), payload);
}

void CTftpClient::handleDatagram(
    const QByteArray &packet, const QHostAddress &from, quint16 fromPort)
{
    if (d->referenceFrame.isEmpty() || from.toIPv4Address() != d->serverAddress.toIPv4Address()
        || packet.size() < 4)
        return;
    const int opcode = quint8(packet.at(0)) << 8 | quint8(packet.at(1));
    switch (opcode) {
    case OpOptionAck:
        d->lastServerPort = fromPort;
        emitSignal(&CTftpClient::optAckComposed, frameFor(packet), fromPort);
        return;
    case OpData:
        if (d->lastServerPort == 0)
            d->lastServerPort = fromPort; // no OACK: the transfer port is the first DATA's
        if (packet.size() < FullDataPacket)
            emitSignal(&CTftpClient::lastBlock, frameFor(packet));
        else
            emitSignal(&CTftpClient::dataBlock, frameFor(packet));
        return;
    case OpError:
        emitSignal(&CTftpClient::errorComposed, frameFor(packet));
        return;
    default:
        qCDebug(lcTftpClient) << "server packet with opcode" << opcode << "not relayed";
        return;
    }
}
