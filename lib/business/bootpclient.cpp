/*
 * Sends BOOTP requests and passes valid incoming datagrams on as replyReceived, over either a UDP
 * broadcast server or the in-process relay link. The path is chosen with setRelayPath() before
 * start(), which opens the matching transport and reports the outcome through started or error.
 * Both transports feed handleDatagram(), so a receiver sees the same signal whichever path is in
 * use. Settings come first, then start(), and only then send(), which needs the transport that
 * start() creates.
 */
#include "bootpclient.h"

#include "broadcastserver.h"
#include "businesslog_p.h"
#include "cassert.h"
#include "relaychannellink.h"

class CBootpClientPrivate
{
public:
    CBroadcastServer *server = nullptr; // child of the client
    quint16 clientPort = 68;
    quint16 serverPort = 67;
    QHostAddress requestAddress = QHostAddress(QHostAddress::Broadcast);
    QHostAddress interfaceAddress; // null: every interface
    bool relayPath = false;
    CRelayChannelLink *relay = nullptr; // child of the client while it runs on the relay path
    bool running = false;
    bool error = false;
};

CBootpClient::CBootpClient(QObject *parent, const char *name)
    : CObject(parent)
    , d(std::make_unique<CBootpClientPrivate>())
{
    if (name)
        setObjectName(QLatin1String(name));
}

CBootpClient::~CBootpClient() = default;

void CBootpClient::setPorts(quint16 clientPort, quint16 serverPort)
{
    // The server takes its client port when it is created in the first start() and outlives
    // stop(), so on the broadcast path the ports must be set before that first start.
    CASSERT(!d->server);
    d->clientPort = clientPort;
    d->serverPort = serverPort;
}

void CBootpClient::setInterfaceAddress(const QHostAddress &address)
{
    CASSERT(!d->server);
    d->interfaceAddress = address;
}

void CBootpClient::setRelayPath(bool relayPath)
{
    CASSERT(!d->server && !d->relay);
    d->relayPath = relayPath;
}

void CBootpClient::start()
{
    if (d->relayPath) {
        d->error = false;
        if (!d->relay) {
            // The device has no address yet: its requests come from 0.0.0.0.
            auto *link = new CRelayChannelLink(
                QHostAddress(QHostAddress::AnyIPv4), QStringLiteral("bootpclient"), this);
            // The link is stored in d->relay only after a successful bind, so a non-null d->relay
            // is a bound one. After a failure it stays null, and calling start() again makes a
            // fresh attempt.
            if (!link->bind(d->clientPort)) {
                delete link;
                d->error = true;
                qCWarning(lcBootpClient) << "relay path port" << d->clientPort << "is taken";
                emitSignal(&CBootpClient::error, OpenFailed, QStringLiteral("AlreadyBound"));
                return;
            }
            // The sender's address and port are dropped; the fixed relay interface record tells
            // receivers which path the datagram came by.
            connect(link, &CTftpLink::datagramReceived, this,
                [this](const QByteArray &bytes, const QHostAddress &, quint16) {
                    handleDatagram(CRelayChannelLink::relayInterface(), bytes);
                });
            d->relay = link;
        }
        d->running = true;
        emitSignal(&CBootpClient::started);
        return;
    }
    if (!d->server) {
        d->server = new CBroadcastServer(d->clientPort, this, "bootpclient");
        if (!d->interfaceAddress.isNull())
            d->server->setInterfaceAddress(d->interfaceAddress);
        connect(d->server,
            qOverload<const CIpInterface &, const QByteArray &>(&CUdpServer::readyRead), this,
            &CBootpClient::handleDatagram);
        connect(d->server, &CUdpServer::error, this, &CBootpClient::handleError);
    }
    // Cleared on each attempt, so hasError() tells about the latest start(). The server object is
    // kept after a failed open, and the next start() reopens it.
    d->error = false;
    d->server->open(true);
    const CUdpServer::Error e = d->server->lastError();
    if (e != CUdpServer::NoError) {
        d->error = true;
        qCWarning(lcBootpClient) << "cannot open port" << d->clientPort << CUdpServer::errorText(e);
        emitSignal(&CBootpClient::error, OpenFailed, CUdpServer::errorText(e));
        return;
    }
    d->running = true;
    emitSignal(&CBootpClient::started);
}

void CBootpClient::stop()
{
    d->running = false;
    if (d->server)
        d->server->close();
    if (d->relay) {
        // Disconnected first, so that a link still alive after safeDelete() cannot deliver a
        // datagram to a stopped client.
        d->relay->disconnect(this);
        d->relay->safeDelete();
        d->relay = nullptr;
    }
    emitSignal(&CBootpClient::stopped);
}

bool CBootpClient::isRunning() const
{
    return d->running;
}
bool CBootpClient::hasError() const
{
    return d->error;
}

void CBootpClient::send(const CBootpDatagram &request)
{
    const QByteArray bytes = request.toByteArray();
    if (d->relayPath) {
        CASSERT(d->relay);
        if (d->relay)
            d->relay->send(bytes, d->requestAddress, d->serverPort);
        return;
    }
    CASSERT(d->server);
    if (!d->server)
        return;
    d->server->writeBlock(bytes.constData(), uint(bytes.size()), d->requestAddress, d->serverPort);
}

void CBootpClient::handleDatagram(const CIpInterface &intf, const QByteArray &bytes)
{
    // Parsed only to check validity: the raw bytes are emitted, and the op code is not tested
    // here, so receivers must tell replies from requests themselves.
    const CBootpDatagram reply(bytes);
    if (!reply.isValid())
        return;
    emitSignal(&CBootpClient::replyReceived, bytes, intf);
}

void CBootpClient::handleError(const CIpInterface &intf, CUdpServer::Error error)
{
    Q_UNUSED(intf);
    Q_UNUSED(error);
}
