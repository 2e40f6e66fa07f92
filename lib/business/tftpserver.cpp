/*
 * Listens on one link for TFTP read requests, matches the sender to an offer, and gives each
 * accepted request a transaction with a link of its own, so the listener is free for the next
 * request. The transaction reports back with its id alone, from which the slots find the offer,
 * end it and then emit the outcome on it. When that offer is the single one made by start(), the
 * server repeats the signal as its own and closes its listener. An ended offer stays listed,
 * marked done, until it is removed or the server goes.
 */
#include "tftpserver.h"

#include "businesslog_p.h"
#include "relaychannellink.h"
#include "tftpoffer.h"
#include "tftpoffer_p.h"
#include "tftppacket.h"
#include "tftpudplink.h"

#include <QPointer>
#include <QTimer>

class CTftpServerPrivate
{
public:
    // Requests taken from an offer and not yet ended, counting a refused one until endOffer() has
    // run.
    int activeCount = 0;
    // The last id given out. endOffer() sets it back to 0 when nothing is active, so ids are
    // unique only among transfers that overlap: two at once are 1 and 2, and after both end the
    // next is 1 again.
    int transferId = 0;
    // The listening link, null while the server is closed; transactions never send through it.
    QPointer<CTftpLink> socket;
    QHostAddress address;
    quint16 port = CTftpServer::DefaultPort;
    int retransmitIntervalMs = CTftpTxn::RetransmitIntervalMs;
    int startTimeoutMs = CTftpServer::StartTimeoutMs;
    bool relayPath = false;
    bool running = false;
    int errorCode = 0;
    QString fileName;
    QString remoteName;
    QHostAddress peer;
    QList<CTftpOffer *> offers; // children of the server
    // The offer of a server for one download (start()): its events are the server's own.
    QPointer<CTftpOffer> single;
};

namespace {

// Peer texts reach the log only as printable ASCII of bounded length.
QString cleaned(const QString &text)
{
    QString out;
    // A line break in a name cannot split a log line: "a", newline, "b" becomes "a?b".
    for (const QChar c : text.left(80))
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QLatin1Char('?');
    return out;
}

// Case does not matter, so "NetASCII" is caught as well.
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
}

CTftpServer::~CTftpServer()
{
    // Offers and link are children too, but ~QObject would delete them only after d is gone; here
    // they go while it still exists.
    qDeleteAll(d->offers);
    delete d->socket;
}

void CTftpServer::setFileName(const QString &fileName)
{
    // start() copies the name into its offer, so a change made later counts from the next start().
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
    // Without a remote name the client must ask for the file name exactly as it was set,
    // directories included.
    return d->remoteName.isEmpty() ? d->fileName : d->remoteName;
}
void CTftpServer::setPeerAddress(const QHostAddress &peer)
{
    d->peer = peer;
    // Unlike the file name, the peer also reaches an offer already waiting, so a host that becomes
    // known after start() can still be let in.
    if (d->single)
        d->single->setPeer(peer);
}
QHostAddress CTftpServer::peerAddress() const
{
    return d->peer;
}
// This and the next two answers are kept in the single offer, not in the transaction, so they can
// still be read once the transfer has ended and the listener is closed.
QString CTftpServer::refusedName() const
{
    return d->single ? d->single->refusedName() : QString();
}
QString CTftpServer::peerError() const
{
    return d->single ? d->single->peerError() : QString();
}
int CTftpServer::refusedBlockSize() const
{
    return d->single ? d->single->refusedBlockSize() : 0;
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

// Makes the listening link and each transaction's link alike, so both ends of a download use the
// same path.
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
    // Read when an offer is made, so waiting offers keep their time. 0 or less becomes 1 ms, which
    // expires almost at once.
    d->startTimeoutMs = qMax(1, ms);
}
int CTftpServer::startTimeout() const
{
    return d->startTimeoutMs;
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

bool CTftpServer::openSocket()
{
    d->errorCode = 0;
    closeSocket();
    d->socket = newLink(QStringLiteral("tftpsoc"));
    d->socket->setParent(this);
    connect(d->socket, &CTftpLink::datagramReceived, this, &CTftpServer::slotDatagramReceived);
    // A failed bind still leaves the link in place and the server marked as running; errorCode()
    // is what tells. After start() the offer's timer runs all the same and ends in Timeout.
    if (!d->socket->bind(d->port))
        d->errorCode = 1;
    d->running = true;
    return d->errorCode == 0;
}

void CTftpServer::start()
{
    openSocket();
    if (d->single)
        removeOffer(d->single);
    // The one offer of a server for one download; its peer follows setPeerAddress().
    d->single = addOffer(d->fileName, remoteName(), d->peer);
    emitSignal(&CTftpServer::started);
}

bool CTftpServer::open()
{
    // An open listener is kept, so offers can share it; after a failed bind the call tries again
    // with a new link.
    if (d->socket && d->errorCode == 0)
        return true;
    return openSocket();
}

void CTftpServer::stop()
{
    // Comes before the socket test because a finished or timed-out download has closed the link
    // but left its offer. In that case stop() removes the offer and emits no stopped().
    if (d->single)
        removeOffer(d->single);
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
    // This can run inside the link's own datagramReceived signal, by way of refuse() and
    // endOffer(). Disconnecting first keeps the old link from delivering anything more to this
    // server.
    d->socket->disconnect(this);
    d->socket->safeDelete();
    d->socket = nullptr;
}

CTftpOffer *CTftpServer::addOffer(
    const QString &filePath, const QString &remoteName, const QHostAddress &peer)
{
    auto *offer = new CTftpOffer(filePath, remoteName, peer, d->startTimeoutMs, this);
    d->offers.append(offer);
    connect(&offer->d->startTimer, &QTimer::timeout, this, [this, offer] { offerTimedOut(offer); });
    offer->d->startTimer.start();
    return offer;
}

void CTftpServer::removeOffer(CTftpOffer *offer)
{
    // The pointer is only compared until it is found in the list, so removing an offer twice does
    // nothing.
    if (!offer || !d->offers.removeOne(offer))
        return;
    // Only an offer with a transaction still counts as active; a refused or finished one was
    // already counted off by endOffer().
    if (offer->d->txn) {
        d->activeCount = qMax(0, d->activeCount - 1);
        offer->d->txn->disconnect(this);
        offer->d->txn->safeDelete();
        offer->d->txn = nullptr;
    }
    offer->d->startTimer.stop();
    offer->d->done = true;
    // Drops every receiver, so the owner hears nothing more from an offer it removed.
    offer->disconnect();
    offer->safeDelete();
}

int CTftpServer::offerCount() const
{
    return int(d->offers.size());
}

// Returns the first offer in order of adding that is not done and admits the sender. A second
// offer to the same host is therefore reached only after the first has ended. A null peer admits
// any sender, even one without an IPv4 address; AnyIPv4 matches none.
CTftpOffer *CTftpServer::offerFor(const QHostAddress &from) const
{
    bool ok = false;
    const quint32 ip = from.toIPv4Address(&ok);
    for (CTftpOffer *offer : std::as_const(d->offers)) {
        const QHostAddress &peer = offer->d->peer;
        if (offer->d->done)
            continue;
        if (peer.isNull())
            return offer;
        if (ok && peer != QHostAddress(QHostAddress::AnyIPv4) && peer.toIPv4Address() == ip)
            return offer;
    }
    return nullptr;
}

// An ended offer has no transaction, so a late signal with its id finds nothing and is dropped by
// the slots.
CTftpOffer *CTftpServer::offerOfTransfer(int id) const
{
    for (CTftpOffer *offer : std::as_const(d->offers)) {
        if (offer->d->txn && offer->d->txn->id() == id)
            return offer;
    }
    return nullptr;
}

void CTftpServer::slotDatagramReceived(
    const QByteArray &packet, const QHostAddress &from, quint16 fromPort)
{
    const CTftpPacket request(packet);
    // Anything but a read request, including a packet that does not parse, is dropped without a
    // reply.
    if (request.opcode() != CTftpPacket::Rrq || !d->socket)
        return;
    CTftpOffer *offer = offerFor(from);
    if (!offer) {
        qCInfo(lcTftp) << "refused a request from" << from.toString() << fromPort << "for"
                       << cleaned(request.fileName()) << "offered to none of" << d->offers.size()
                       << "hosts";
        d->socket->send(CTftpPacket::error(CTftpPacket::AccessViolation).bytes(), from, fromPort);
        return;
    }
    // The device repeating its request while its transfer runs is answered by the transfer.
    if (offer->d->taken)
        return;
    offer->d->startTimer.stop();
    offer->d->taken = true;
    // Counted before the checks below because refuse() ends the offer through endOffer(), which
    // takes the count down again and reports this id.
    d->activeCount += 1;
    d->transferId += 1;
    const int id = d->transferId;
    // The comparison is exact, case included; the client's text is never used as a path.
    if (request.fileName() != offer->d->remoteName) {
        // Only the named device asking for another file is worth telling apart: the image
        // offered is not what it wants.
        const bool named = !offer->d->peer.isNull();
        if (named)
            offer->d->refusedName = cleaned(request.fileName());
        refuse(request, from, fromPort, offer, CTftpPacket::FileNotFound,
            named ? WrongFileName : FileError);
        return;
    }
    if (isTranslatingMode(request.mode())) {
        refuse(request, from, fromPort, offer, CTftpPacket::IllegalOperation, FileError);
        return;
    }
    qCInfo(lcTftp) << "transfer" << id << "to" << from.toString() << fromPort << "block size"
                   << CTftpTxn::effectiveBlockSize(request);
    auto *txn = new CTftpTxn(id, request, from, fromPort, d->address, offer->d->filePath,
        newLink(QStringLiteral("txnsoc")), this);
    // Must be set, and the signals connected, before start(): a missing file makes the transaction
    // fail inside that call, and slotTxnFailed() finds the offer through this pointer.
    offer->d->txn = txn;
    connect(txn, &CTftpTxn::txnFailed, this, &CTftpServer::slotTxnFailed);
    connect(txn, &CTftpTxn::txnComplete, this, &CTftpServer::slotTxnComplete);
    connect(txn, &CTftpTxn::progress, this, &CTftpServer::slotProgress);
    connect(txn, &CTftpTxn::error, this, &CTftpServer::handleTxnError);
    txn->setRetransmitInterval(d->retransmitIntervalMs);
    // Announced before the transaction's first packet and progress.
    const QPointer<CTftpTxn> guard(txn);
    offer->emitSignal(&CTftpOffer::transferStarted, request.fileName(), id);
    if (offer == d->single)
        emitSignal(&CTftpServer::transferStarted, request.fileName(), id);
    // A receiver of transferStarted may have brought about the transaction's deletion; the guard
    // is null then.
    if (guard)
        guard->start();
}

void CTftpServer::refuse(const CTftpPacket &request, const QHostAddress &from, quint16 fromPort,
    CTftpOffer *offer, int code, Error failure)
{
    qCInfo(lcTftp) << "refused" << cleaned(request.fileName()) << "mode" << cleaned(request.mode())
                   << "from" << from.toString() << fromPort;
    // The reply goes out first, since endOffer() closes this link when the offer is the single
    // one.
    d->socket->send(CTftpPacket::error(code).bytes(), from, fromPort);
    const int id = d->transferId;
    const bool single = offer == d->single;
    endOffer(offer, id);
    offer->emitSignal(&CTftpOffer::transferFailed, id, failure);
    if (single)
        emitSignal(&CTftpServer::transferFailed, id, failure);
}

// The offer's transfer is over: the transaction goes, and a server for one download closes.
void CTftpServer::endOffer(CTftpOffer *offer, int id)
{
    Q_UNUSED(id);
    offer->d->done = true;
    offer->d->startTimer.stop();
    if (offer->d->txn) {
        offer->d->txn->disconnect(this);
        offer->d->txn->safeDelete();
        offer->d->txn = nullptr;
    }
    d->activeCount = qMax(0, d->activeCount - 1);
    // No running transfer can hold an id now, so counting may begin again.
    if (d->activeCount == 0)
        d->transferId = 0;
    if (offer == d->single) {
        closeSocket();
        d->running = false;
    }
}

void CTftpServer::slotTxnComplete(int id)
{
    CTftpOffer *offer = offerOfTransfer(id);
    if (!offer)
        return;
    // Noted before any signal goes out, as a receiver may remove the offer or start the server
    // again.
    const bool single = offer == d->single;
    endOffer(offer, id);
    offer->emitSignal(&CTftpOffer::transferFinished, id);
    if (single)
        emitSignal(&CTftpServer::transferFinished, id);
}

void CTftpServer::slotTxnFailed(int id, CTftpTxn::Error error)
{
    CTftpOffer *offer = offerOfTransfer(id);
    if (!offer)
        return;
    // The details are copied from the transaction before endOffer() lets go of it.
    if (error == CTftpTxn::PeerError)
        offer->d->peerError = QStringLiteral("error %1: %2")
                                  .arg(offer->d->txn->peerErrorCode())
                                  .arg(offer->d->txn->peerErrorMessage());
    if (error == CTftpTxn::FileTooLarge)
        offer->d->refusedBlockSize = offer->d->txn->blockSize();
    const bool single = offer == d->single;
    endOffer(offer, id);
    const Error e = mapTxnError(error);
    if (e == NoError)
        return;
    offer->emitSignal(&CTftpOffer::transferFailed, id, e);
    if (single)
        emitSignal(&CTftpServer::transferFailed, id, e);
}

void CTftpServer::handleTxnError(int id, CTftpTxn::Error error)
{
    // The transaction stops after a socket error, so the server closes as after a failure.
    slotTxnFailed(id, error);
}

void CTftpServer::slotProgress(int id, int done, int total)
{
    CTftpOffer *offer = offerOfTransfer(id);
    if (!offer)
        return;
    offer->emitSignal(&CTftpOffer::progress, id, done, total);
    if (offer == d->single)
        emitSignal(&CTftpServer::progress, id, done, total);
}

// Expires the single offer at once; a request already taken makes it do nothing.
void CTftpServer::timer_timeout()
{
    if (d->single)
        offerTimedOut(d->single);
}

void CTftpServer::offerTimedOut(CTftpOffer *offer)
{
    if (offer->d->taken || offer->d->done)
        return;
    offer->d->done = true;
    const bool single = offer == d->single;
    if (single) {
        closeSocket();
        d->running = false;
    }
    // The id is -1 because no request came and none was given out; for the same reason the active
    // count stays as it is.
    offer->emitSignal(&CTftpOffer::transferFailed, -1, Timeout);
    if (single)
        emitSignal(&CTftpServer::transferFailed, -1, Timeout);
}

// A transaction error without a case here becomes NoError, and slotTxnFailed() then ends the offer
// without a failure signal, so each new error needs its own case.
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
