#include "tftpserver.h"

#include "businesslog_p.h"
#include "relaychannellink.h"
#include "tftppacket.h"
#include "tftpudplink.h"

#include <QPointer>
#include <QTimer>

class CTftpServerPrivate
{
public:
    int activeCount = 0;
    int transferId = 0;
    QPointer<CTftpLink> socket;
    bool relayPath = false;
    QHostAddress address;
    quint16 port = CTftpServer::DefaultPort;
    int retransmitIntervalMs = CTftpTxn::RetransmitIntervalMs;
    bool running = false;
    QTimer startTimer;
    int errorCode = 0;
    QString fileName;
    QString remoteName;
    QString refusedName;
    QString peerError;
    int refusedBlockSize = 0;
    QHostAddress peer;
    QPointer<CTftpTxn> txn;
};

namespace {

// Peer texts reach the log only as printable ASCII of bounded length.
QString cleaned(const QString &text)
{
    QString out;
    for (const QChar c : text.left(80))
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QLatin1Char('?');
    return out;
}

bool isTranslatingMode(const QString &mode)
{
    return mode.compare(QLatin1String("netascii"), Qt::CaseInsensitive) == 0
        || mode.compare(QLatin1String("mail"), Qt::CaseInsensitive) == 0;
}

} // namespace

CTftpServer::CTftpServer(const QHostAddress &address, QObject *parent, const char *name)
    : CObject(parent)
    , d(std::make_unique<CTftpServerPrivate>())
{
    if (name)
        setObjectName(QLatin1String(name));
    d->address = address;
    d->startTimer.setSingleShot(true);
    d->startTimer.setInterval(StartTimeoutMs);
    connect(&d->startTimer, &QTimer::timeout, this, &CTftpServer::timer_timeout);
}

CTftpServer::~CTftpServer()
{
    delete d->txn;
    delete d->socket;
}

void CTftpServer::setFileName(const QString &fileName)
{
    d->fileName = fileName;
}
QString CTftpServer::fileName() const
{
    return d->fileName;
}
void CTftpServer::setRemoteName(const QString &name)
{
    d->remoteName = name;
}
QString CTftpServer::remoteName() const
{
    return d->remoteName.isEmpty() ? d->fileName : d->remoteName;
}
void CTftpServer::setPeerAddress(const QHostAddress &peer)
{
    d->peer = peer;
}
QHostAddress CTftpServer::peerAddress() const
{
    return d->peer;
}
QString CTftpServer::refusedName() const
{
    return d->refusedName;
}
QString CTftpServer::peerError() const
{
    return d->peerError;
}
int CTftpServer::refusedBlockSize() const
{
    return d->refusedBlockSize;
}
void CTftpServer::setPort(quint16 port)
{
    d->port = port;
}
quint16 CTftpServer::port() const
{
    return d->port;
}
void CTftpServer::setRelayPath(bool relayPath)
{
    d->relayPath = relayPath;
}
bool CTftpServer::isRelayPath() const
{
    return d->relayPath;
}

CTftpLink *CTftpServer::newLink(const QString &name)
{
    if (d->relayPath)
        return new CRelayChannelLink(d->address, name);
    return new CTftpUdpLink(d->address, name);
}
QHostAddress CTftpServer::address() const
{
    return d->address;
}
void CTftpServer::setStartTimeout(int ms)
{
    d->startTimer.setInterval(qMax(1, ms));
}
int CTftpServer::startTimeout() const
{
    return d->startTimer.interval();
}
void CTftpServer::setRetransmitInterval(int ms)
{
    d->retransmitIntervalMs = qMax(1, ms);
}
int CTftpServer::retransmitInterval() const
{
    return d->retransmitIntervalMs;
}
int CTftpServer::errorCode() const
{
    return d->errorCode;
}
bool CTftpServer::isRunning() const
{
    return d->running;
}
int CTftpServer::activeCount() const
{
    return d->activeCount;
}

void CTftpServer::start()
{
    d->errorCode = 0;
    closeSocket();
    d->socket = newLink(QStringLiteral("tftpsoc"));
    d->socket->setParent(this);
    connect(d->socket, &CTftpLink::datagramReceived, this, &CTftpServer::slotDatagramReceived);
    if (!d->socket->bind(d->port))
        d->errorCode = 1;
    d->running = true;
    d->startTimer.start();
    emitSignal(&CTftpServer::started);
}

void CTftpServer::stop()
{
    d->startTimer.stop();
    if (!d->socket)
        return;
    closeSocket();
    d->running = false;
    emitSignal(&CTftpServer::stopped);
}

void CTftpServer::closeSocket()
{
    if (!d->socket)
        return;
    d->socket->disconnect(this);
    d->socket->safeDelete();
    d->socket = nullptr;
}

void CTftpServer::slotDatagramReceived(
    const QByteArray &packet, const QHostAddress &from, quint16 fromPort)
{
    const CTftpPacket request(packet);
    if (request.opcode() != CTftpPacket::Rrq || d->activeCount != 0 || !d->socket)
        return;
    if (!isPeer(from)) {
        qCInfo(lcTftp) << "refused a request from" << from.toString() << fromPort << "for"
                       << cleaned(request.fileName()) << "waiting for" << d->peer.toString();
        d->socket->send(CTftpPacket::error(CTftpPacket::AccessViolation).bytes(), from, fromPort);
        return;
    }
    d->startTimer.stop();
    d->activeCount += 1;
    d->transferId += 1;
    const int id = d->transferId;
    int refusal = -1;
    Error failure = FileError;
    if (request.fileName() != remoteName()) {
        refusal = CTftpPacket::FileNotFound;
        // Only the named device asking for another file is worth telling apart: the image
        // offered is not what it wants.
        if (!d->peer.isNull()) {
            failure = WrongFileName;
            d->refusedName = cleaned(request.fileName());
        }
    } else if (isTranslatingMode(request.mode())) {
        refusal = CTftpPacket::IllegalOperation;
    }
    if (refusal >= 0) {
        qCInfo(lcTftp) << "refused" << cleaned(request.fileName()) << "mode"
                       << cleaned(request.mode()) << "from" << from.toString() << fromPort;
        d->socket->send(CTftpPacket::error(refusal).bytes(), from, fromPort);
        endTransfer(id);
        emitSignal(&CTftpServer::transferFailed, id, failure);
        return;
    }
    qCInfo(lcTftp) << "transfer" << id << "to" << from.toString() << fromPort << "block size"
                   << CTftpTxn::effectiveBlockSize(request);
    d->txn = new CTftpTxn(id, request, from, fromPort, d->address, d->fileName,
        newLink(QStringLiteral("txnsoc")), this);
    connect(d->txn, &CTftpTxn::txnFailed, this, &CTftpServer::slotTxnFailed);
    connect(d->txn, &CTftpTxn::txnComplete, this, &CTftpServer::slotTxnComplete);
    connect(d->txn, &CTftpTxn::progress, this, &CTftpServer::slotProgress);
    connect(d->txn, &CTftpTxn::error, this, &CTftpServer::handleTxnError);
    d->txn->setRetransmitInterval(d->retransmitIntervalMs);
    // Announced before the transaction's first packet and progress.
    emitSignal(&CTftpServer::transferStarted, request.fileName(), id);
    if (d->txn)
        d->txn->start();
}

bool CTftpServer::isPeer(const QHostAddress &from) const
{
    if (d->peer.isNull())
        return true;
    bool ok = false;
    const quint32 ip = from.toIPv4Address(&ok);
    return ok && d->peer != QHostAddress(QHostAddress::AnyIPv4) && ip == d->peer.toIPv4Address();
}

void CTftpServer::endTransfer(int id)
{
    Q_UNUSED(id);
    if (d->txn) {
        d->txn->disconnect(this);
        d->txn->safeDelete();
        d->txn = nullptr;
    }
    d->activeCount = qMax(0, d->activeCount - 1);
    if (d->activeCount == 0)
        d->transferId = 0;
    closeSocket();
    d->running = false;
}

void CTftpServer::slotTxnComplete(int id)
{
    endTransfer(id);
    emitSignal(&CTftpServer::transferFinished, id);
}

void CTftpServer::slotTxnFailed(int id, CTftpTxn::Error error)
{
    if (d->txn && error == CTftpTxn::PeerError)
        d->peerError = QStringLiteral("error %1: %2")
                           .arg(d->txn->peerErrorCode())
                           .arg(d->txn->peerErrorMessage());
    if (d->txn && error == CTftpTxn::FileTooLarge)
        d->refusedBlockSize = d->txn->blockSize();
    endTransfer(id);
    const Error e = mapTxnError(error);
    if (e != NoError)
        emitSignal(&CTftpServer::transferFailed, id, e);
}

void CTftpServer::handleTxnError(int id, CTftpTxn::Error error)
{
    // The transaction stops after a socket error, so the server closes as after a failure.
    slotTxnFailed(id, error);
}

void CTftpServer::slotProgress(int id, int done, int total)
{
    emitSignal(&CTftpServer::progress, id, done, total);
}

void CTftpServer::timer_timeout()
{
    closeSocket();
    d->running = false;
    emitSignal(&CTftpServer::transferFailed, -1, Timeout);
}

CTftpServer::Error CTftpServer::mapTxnError(CTftpTxn::Error error)
{
    switch (error) {
    case CTftpTxn::FileError:
        return FileError;
    case CTftpTxn::Timeout:
        return Timeout;
    case CTftpTxn::UnknownTransferId:
        return UnknownTransferId;
    case CTftpTxn::SocketError:
        return SocketError;
    case CTftpTxn::PeerError:
        return PeerError;
    case CTftpTxn::FileTooLarge:
        return FileTooLarge;
    default:
        return NoError;
    }
}

QString CTftpServer::errorText(int error)
{
    switch (error) {
    case NoError:
        return QStringLiteral("NoError");
    case SocketError:
        return QStringLiteral("SocketError");
    case Timeout:
        return QStringLiteral("Timeout");
    case FileError:
        return QStringLiteral("FileError");
    case UnknownTransferId:
        return QStringLiteral("UnknownTransferId");
    case WrongFileName:
        return QStringLiteral("WrongFileName");
    case PeerError:
        return QStringLiteral("PeerError");
    case FileTooLarge:
        return QStringLiteral("FileTooLarge");
    default:
        return QStringLiteral("Unknown");
    }
}
