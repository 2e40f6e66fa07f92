/*
 * Sends one request at a time to a multicast group and gathers the answer piece by piece.
 * sendRequest() opens the two servers when needed and send() writes the datagram;
 * slotDatagramReceived() filters what comes back and hands it to handleStatus() or handleReply(),
 * which ask for the next piece, start over or report the outcome. One timer covers silence, the
 * other the pause after a device aborts. These steps share the state and counters of the private
 * record. Slots may close or restart the client, so state is settled before a final signal.
 */
#include "mdapclient.h"

#include "mdaplog_p.h"
#include "mdapreassembly.h"
#include "multicastserver.h"

#include <QPointer>
#include <QTimer>

#include <vector>

namespace {

const int abortDelayMs = 250;
// The fourth restart() of a request ends it instead; reply timeouts are counted apart from this.
const int maxRestarts = 3;

} // namespace

// State, counters and timers of the running request. Being a QObject, it can receive the timers'
// signals and serve as context for a delayed call, which is dropped when the record is destroyed.
class CMdapClientPrivate : public QObject
{
    Q_OBJECT

public:
    explicit CMdapClientPrivate(CMdapClient *owner, int mdapVersion);

    void reset();
    void open();
    void closeEndpoints();
    void send();
    /// Ends the running request: idle, no timers, counters reset.
    void stop();
    void fail(CMdapClient::Error error, const QString &details, bool byDevice);
    void restart(CMdapClient::Warning warning);
    void handleStatus(int status);
    void handleReply(const CMdapReply &reply, const CIpInterface &intf);

public Q_SLOTS:
    void replyTimeout();
    void abortTimeout();

public:
    int state = CMdapClient::Closed;
    CMdapClient *owner = nullptr;
    // Index 0 until a good reply arrives; later pieces are then requested through the interface it
    // came in on.
    CIpInterface currentInterface;
    CMdapReassembly content;
    // Timeouts since the request began or last restarted; a piece that arrives does not set it
    // back.
    int timeoutCount = 0;
    int retryCount = 0;
    // Raised only when the assembled content fails its checksum. It goes into the datagram and,
    // unlike seqNr, survives restart().
    int resendCount = 0;
    // Number of the piece being asked for, counted from 1.
    int seqNr = 1;
    int replyTimeoutMs = 0; // 0: the request's own
    int abortDelay = abortDelayMs;
    QTimer replyTimer;
    QTimer abortTimer;
    CMdapRequest request;
    // The device's address, when the owner knows it; else the sender of the running
    // request's first reply.
    QHostAddress peer;
    QHostAddress requestPeer;
    quint16 port = 0;
    int mdapVersion = 11;
    QHostAddress group;
    // Both servers are children of the owner, whose destructor deletes them before this record.
    CMulticastServer *txServer = nullptr;
    CMulticastServer *rxServer = nullptr;
    // A socket error while the endpoints are being opened fails the request being started.
    bool opening = false;
    bool openFailed = false;
};

// Version 10 has its own group and port; any other number gets the second pair. The owner is still
// being constructed here, so its pointer is stored and not used.
CMdapClientPrivate::CMdapClientPrivate(CMdapClient *owner, int mdapVersion)
    : owner(owner)
    , mdapVersion(mdapVersion)
{
    if (mdapVersion == 10) {
        group = QHostAddress(QStringLiteral("239.255.255.0"));
        port = 65000;
    } else {
        group = QHostAddress(QStringLiteral("224.0.0.103"));
        port = 3235;
    }
    replyTimer.setSingleShot(true);
    abortTimer.setSingleShot(true);
    connect(&replyTimer, &QTimer::timeout, this, &CMdapClientPrivate::replyTimeout);
    connect(&abortTimer, &QTimer::timeout, this, &CMdapClientPrivate::abortTimeout);
}

// Leaves request, currentInterface and requestPeer alone; sendRequest() renews those itself.
void CMdapClientPrivate::reset()
{
    content.clear();
    seqNr = 1;
    timeoutCount = 0;
    retryCount = 0;
    resendCount = 0;
}

void CMdapClientPrivate::open()
{
    // CUdpServer emits its errors before open() returns, so the flag covers exactly the errors of
    // this opening; slotError() then only notes them in openFailed.
    opening = true;
    openFailed = false;
    // A null address lets all interfaces take part, except those CUdpServer itself leaves out.
    txServer->setInterfaceAddress(QHostAddress());
    rxServer->setInterfaceAddress(QHostAddress());
    txServer->open(false);
    rxServer->open(false);
    opening = false;
}

// The counters are not touched, and a client that is already closed only has its timers stopped.
void CMdapClientPrivate::closeEndpoints()
{
    replyTimer.stop();
    abortTimer.stop();
    if (state == CMdapClient::Closed)
        return;
    txServer->close();
    rxServer->close();
    state = CMdapClient::Closed;
}

void CMdapClientPrivate::send()
{
    if (request.chunkOffset() != 0 && !request.content().isEmpty())
        owner->emitSignal(
            &CMdapClient::requestProgress, request.chunkOffset(), int(request.content().size()));
    if (state != CMdapClient::Busy && request.method() != CMdapHeader::AntSearch)
        return; // a slot of requestProgress closed the client

    const bool search = request.method() == CMdapHeader::AntSearch;
    // A search names no interface and starts no reply timer below: there is no telling how many
    // devices will answer.
    const CIpInterface &intf = search ? CIpInterface::nullInterface() : currentInterface;
    const QByteArray bytes = request.toDatagram(resendCount, seqNr).toLatin1();
    txServer->writeBlock(bytes.constData(), uint(bytes.size()), port, intf);
    // Starting a running timer begins its wait anew, so each datagram gets the full timeout.
    if (!search)
        replyTimer.start(owner->replyTimeout(request));
}

void CMdapClientPrivate::stop()
{
    // Set whatever the state was, even Closed. A caller that wants the client closed must call
    // closeEndpoints() after this, not before.
    state = CMdapClient::Idle;
    replyTimer.stop();
    abortTimer.stop();
    reset();
}

void CMdapClientPrivate::fail(CMdapClient::Error error, const QString &details, bool byDevice)
{
    // Idle before the signals, so that a slot can start the next request at once. When the device
    // ended the request, requestAborted comes before requestFailed.
    stop();
    if (byDevice)
        owner->emitSignal(&CMdapClient::requestAborted);
    owner->emitSignal(&CMdapClient::requestFailed, error, details);
}

// Starts the whole transfer again from piece 1. With maxRestarts at 3, calls one to three warn
// "Retry 1" to "Retry 3" and send; the fourth fails with the warning's name as details.
void CMdapClientPrivate::restart(CMdapClient::Warning warning)
{
    ++retryCount;
    if (retryCount > maxRestarts) {
        fail(CMdapClient::RetriesExhausted, CMdapClient::warningText(warning), false);
        return;
    }
    timeoutCount = 0;
    seqNr = 1;
    content.clear();
    const QPointer<CMdapClient> guard(owner);
    owner->emitSignal(
        &CMdapClient::warning, warning, QStringLiteral("Retry ") + QString::number(retryCount));
    // A slot of the warning may have deleted or closed the client; the guard must be tested first,
    // since this record dies with its owner.
    if (guard && state == CMdapClient::Busy)
        send();
}

// Three outcomes: most errors end the request, a wrong sequence, wrong content or exhausted data
// starts it over, and an abort starts it over after a pause.
void CMdapClientPrivate::handleStatus(int status)
{
    switch (status) {
    case CMdapReply::UnAuthorized:
        fail(CMdapClient::AuthenticationFailed, QString(), true);
        break;
    case CMdapReply::Aborted:
        // Another Aborted reply during the pause starts the same timer again, so a burst of them
        // costs one restart.
        abortTimer.start(abortDelay);
        break;
    case CMdapReply::Invalid:
        fail(CMdapClient::InvalidArgument, request.argument(), true);
        break;
    case CMdapReply::DeviceError:
        fail(CMdapClient::DeviceInternal, QStringLiteral("DeviceError"), true);
        break;
    case CMdapReply::InvalidSequence:
        restart(CMdapClient::WrongSequenceNumber);
        break;
    case CMdapReply::InvalidContent:
        restart(CMdapClient::WrongContentChecksum);
        break;
    case CMdapReply::FileOpenError:
        fail(CMdapClient::FileOpenFailed, QString(), true);
        break;
    case CMdapReply::FileAccessError:
        fail(CMdapClient::DeviceInternal, QStringLiteral("FileAccessError"), true);
        break;
    case CMdapReply::NoMoreDataError:
        restart(CMdapClient::RequestAlreadyFinished);
        break;
    case CMdapReply::EncodingError:
        fail(CMdapClient::EncodeDecodeFailed, request.argument(), true);
        break;
    case CMdapReply::FeatureNotSupported:
        fail(CMdapClient::DeviceInternal, QStringLiteral("FeatureNotSupported"), true);
        break;
    default:
        fail(CMdapClient::UnknownError, statusText(status), true);
        break;
    }
}

void CMdapClientPrivate::handleReply(const CMdapReply &reply, const CIpInterface &intf)
{
    const QString piece = reply.content();
    // The limits given to setContentLimits() take effect here; going past one ends the request
    // without a restart.
    if (!content.append(piece)) {
        fail(CMdapClient::HostInternal, content.limitText(), false);
        return;
    }
    const QPointer<CMdapClient> guard(owner);
    if (!piece.isEmpty()) {
        // The second value is -1 because the total length is unknown until the last piece; send()
        // passes the content's size there.
        owner->emitSignal(&CMdapClient::requestProgress, int(content.size()), -1);
        if (!guard || state != CMdapClient::Busy)
            return;
    }

    // The first good reply settles the interface, and later ones do not change it.
    if (currentInterface.index() == 0)
        currentInterface = intf;

    if (!reply.isLast()) {
        // With three pieces, seqNr goes 1, 2, 3; each send() asks for one more and starts the
        // reply timer again.
        ++seqNr;
        send();
        return;
    }

    QString text;
    QByteArray bytes;
    // Checksum and Base64 are judged once the last piece is in. A bad checksum starts the transfer
    // over, while undecodable Base64 ends it.
    const CMdapReassembly::Result result = content.finish(reply.isEncBase64(), &text, &bytes);
    if (result == CMdapReassembly::BadChecksum) {
        ++resendCount;
        restart(CMdapClient::WrongContentChecksum);
        return;
    }
    // This clears the collected pieces, but text and bytes are locals and outlive it. The client
    // is Idle when the signals below go out.
    stop();
    if (result == CMdapReassembly::BadBase64) {
        owner->emitSignal(&CMdapClient::requestFailed, CMdapClient::EncodeDecodeFailed,
            QStringLiteral("Base64 decoding failed on received data"));
        return;
    }
    owner->emitSignal(&CMdapClient::requestFinished, reply, intf, text, bytes);
}

void CMdapClientPrivate::replyTimeout()
{
    if (state != CMdapClient::Busy)
        return;
    ++timeoutCount;
    // With a limit of 2, the first two timeouts warn and send the same piece again; the third
    // fails the request. Pieces already received are kept, unlike in restart().
    if (timeoutCount > request.maxReplyTimeouts()) {
        fail(CMdapClient::RetriesExhausted, QStringLiteral("ReplyTimeout"), false);
        return;
    }
    const QPointer<CMdapClient> guard(owner);
    owner->emitSignal(
        &CMdapClient::warning, CMdapClient::ReplyTimeout, QString::number(timeoutCount));
    if (guard && state == CMdapClient::Busy)
        send();
}

void CMdapClientPrivate::abortTimeout()
{
    if (state != CMdapClient::Busy)
        return;
    restart(CMdapClient::DeviceAbortedRequest);
}

CMdapClient::CMdapClient(int mdapVersion, QObject *parent, const char *name)
    : CObject(parent)
    , d(new CMdapClientPrivate(this, mdapVersion))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // Port 0 lets the system choose the sending port. Devices answer to that port number, and
    // slotDatagramReceived() compares it to pick out our replies.
    d->txServer = new CMulticastServer(0, d->group, this, "mdap-tx");
    d->rxServer = new CMulticastServer(d->port, d->group, this, "mdap-rx");
    // Without this, CUdpServer drops datagrams sent from the receiving socket's own address, such
    // as replies of a program on this computer.
    d->rxServer->setReceiveOwn(true);

    connect(d->rxServer,
        qOverload<const CIpInterface &, const CIpAddress &, quint16, const QByteArray &>(
            &CUdpServer::readyRead),
        this, &CMdapClient::slotDatagramReceived);
    connect(d->rxServer, &CUdpServer::error, this, &CMdapClient::slotError);
    connect(d->rxServer, &CUdpServer::interfaceRemoved, this, &CMdapClient::slotInterfaceRemoved);
}

CMdapClient::~CMdapClient()
{
    close();
    // The servers are children of this object; delete them while the private record that
    // points at them still exists.
    delete d->rxServer;
    // Deleting a child takes it off its parent's list, so the QObject destructor does not delete
    // it a second time.
    d->rxServer = nullptr;
    delete d->txServer;
    d->txServer = nullptr;
}

// False means another request is running and nothing was changed. True means the request was
// taken, and its outcome arrives by signal.
bool CMdapClient::sendRequest(const CMdapRequest &request)
{
    if (d->state == Busy)
        return false;
    // What the previous request learned about its device must not filter or direct the replies of
    // this one.
    d->currentInterface = CIpInterface();
    d->requestPeer.clear();
    d->reset();
    if (d->state == Closed) {
        d->open();
        d->state = Idle;
    }
    d->state = Busy;
    d->request = request;

    if (d->openFailed) {
        // A socket could not be opened; report it once the caller has its true back, as any
        // other failure.
        d->closeEndpoints();
        // closeEndpoints() has set Closed; Busy is put back so that a second sendRequest() is
        // refused until the failure has been reported.
        d->state = Busy;
        QTimer::singleShot(0, d.get(), [this] {
            // A close() in the meantime has set Closed, and the failure is then not reported.
            if (d->state != Busy)
                return;
            // stop() gives Idle, from which closeEndpoints() goes on to Closed; a slot of
            // requestFailed can then open fresh sockets.
            d->stop();
            d->closeEndpoints();
            emitSignal(&CMdapClient::requestFailed, HostInternal, QString());
        });
        return true;
    }

    const bool search = request.method() == CMdapHeader::AntSearch;
    d->send();
    // A search does not wait for its answers. The Busy test keeps a close() made by a slot during
    // send() from being undone.
    if (search && d->state == Busy)
        d->state = Idle;
    return true;
}

void CMdapClient::setPeerAddress(const QHostAddress &address)
{
    // A null address goes back to accepting the first device that answers a request.
    d->peer = address;
}

QHostAddress CMdapClient::peerAddress() const
{
    return d->peer;
}

void CMdapClient::setReplyTimeout(int ms)
{
    // 0 or a negative value brings back the request's own timeout.
    d->replyTimeoutMs = qMax(0, ms);
}

int CMdapClient::replyTimeout(const CMdapRequest &request) const
{
    return d->replyTimeoutMs > 0 ? d->replyTimeoutMs : request.replyTimeoutMs();
}

void CMdapClient::setAbortDelay(int ms)
{
    d->abortDelay = qMax(1, ms);
}

int CMdapClient::abortDelay() const
{
    return d->abortDelay;
}

int CMdapClient::mdapVersion() const
{
    return d->mdapVersion;
}

// Group and port keep the values chosen at construction, and replies are matched against the
// version of the request, not this one.
void CMdapClient::setMdapVersion(int version)
{
    d->mdapVersion = version;
}

// A running request ends here without requestFailed.
void CMdapClient::close()
{
    d->closeEndpoints();
}

int CMdapClient::state() const
{
    return d->state;
}

QHostAddress CMdapClient::groupAddress() const
{
    return d->group;
}

void CMdapClient::setContentLimits(int maxLength, int maxPieces)
{
    // The new object starts empty, so pieces collected for a running request are lost; set limits
    // between requests.
    d->content = CMdapReassembly(maxLength, maxPieces);
}

quint16 CMdapClient::port() const
{
    return d->port;
}

QString CMdapClient::errorText(int error)
{
    switch (error) {
    case NoError:
        return QStringLiteral("NoError");
    case AuthenticationFailed:
        return QStringLiteral("AuthenticationFailed");
    case InvalidArgument:
        return QStringLiteral("InvalidArgument");
    case FileOpenFailed:
        return QStringLiteral("FileOpenFailed");
    case HostInternal:
        return QStringLiteral("HostInternal");
    case DeviceInternal:
        return QStringLiteral("DeviceInternal");
    case RetriesExhausted:
        return QStringLiteral("RetriesExhausted");
    case EncodeDecodeFailed:
        return QStringLiteral("EncodeDecodeFailed");
    default:
        return QStringLiteral("Unknown");
    }
}

// restart() passes these names on as the details of RetriesExhausted, so changing one changes that
// signal too.
QString CMdapClient::warningText(int warning)
{
    switch (warning) {
    case NoWarning:
        return QStringLiteral("NoWarning");
    case ReplyTimeout:
        return QStringLiteral("ReplyTimeout");
    case WrongContentChecksum:
        return QStringLiteral("WrongContentChecksum");
    case DeviceAbortedRequest:
        return QStringLiteral("DeviceAbortedRequest");
    case WrongSequenceNumber:
        return QStringLiteral("WrongSequenceNumber");
    case RequestAlreadyFinished:
        return QStringLiteral("RequestAlreadyFinished");
    default:
        return QStringLiteral("Unknown");
    }
}

void CMdapClient::slotDatagramReceived(
    const CIpInterface &intf, const CIpAddress &peer, quint16 peerPort, const QByteArray &bytes)
{
    if (!d->rxServer->isOpen())
        return;
    // Latin-1 turns each byte into one character, so no byte is lost or merged.
    const QString text = QString::fromLatin1(bytes);
    const QPointer<CMdapClient> guard(this);
    // Emitted before any filtering, so listeners also see invalid datagrams and replies meant for
    // other hosts.
    emitSignal(&CMdapClient::rawDatagram, intf, peer, peerPort, text);
    if (!guard)
        return;

    CMdapReply reply(text);
    if (!reply.isValid())
        return;
    const QHostAddress source(peer.toIPv4Address());
    reply.setSourceAddress(source);
    // The send socket's port on this interface tells our replies from other hosts' ones; a
    // port of 0 means we have no socket there and nothing can be ours.
    const quint16 ownPort = d->txServer->port(intf);
    if (ownPort == 0 || reply.toHostPort() != int(ownPort))
        return;
    // The port alone is not enough, as another host may use the same number: the reply must also
    // name this interface's first address.
    const QHostAddress to = reply.toHostAddress();
    if (to.isNull() || to.toIPv4Address() != intf.address(0).toIPv4Address())
        return;

    // Accepted in any state, since sendRequest() is Idle again before the answers to a search
    // arrive.
    if (reply.method() == CMdapHeader::AntSearch) {
        emitSignal(&CMdapClient::deviceFound, reply, intf);
        return;
    }

    // From here on a reply must belong to the running request: same version, method and device
    // identifier.
    if (d->state != Busy || reply.mdapVersion() != d->request.mdapVersion()
        || reply.method() != d->request.method() || reply.antId() != d->request.toAnt())
        return;
    // Another host may answer in the device's name; only the device's own address counts.
    const QHostAddress &expected = d->peer.isNull() ? d->requestPeer : d->peer;
    if (!expected.isNull() && expected.toIPv4Address() != source.toIPv4Address()) {
        qCDebug(lcMdap).noquote() << "reply from" << source.toString() << "dropped: the device is"
                                  << expected.toString();
        return;
    }

    // An error status is handled before the sequence number is looked at, so it counts whatever
    // number it carries.
    if (reply.status() != 0) {
        // An error reply also settles the device, so after a restart the same sender is expected.
        if (d->requestPeer.isNull())
            d->requestPeer = source;
        d->handleStatus(reply.status());
        return;
    }
    if (reply.seqNr() != d->request.seqNr())
        return;
    if (d->requestPeer.isNull())
        d->requestPeer = source;
    // Stopped before handling, which may emit signals; send() starts it again if another piece is
    // needed.
    d->replyTimer.stop();
    d->handleReply(reply, intf);
}

void CMdapClient::slotError(const CIpInterface &intf, CUdpServer::Error error)
{
    qCWarning(lcMdap, "receive socket error %s on interface %d",
        qPrintable(CUdpServer::errorText(error)), intf.index());
    if (d->opening) {
        d->openFailed = true;
        return;
    }
    // Read before stop(), which sets Idle. An error with no request running closes the servers
    // without requestFailed, and the next sendRequest() opens them again.
    const bool busy = d->state == Busy;
    // Closed before the signal, so that a slot may start the next request on fresh sockets.
    d->stop();
    d->closeEndpoints();
    if (busy)
        emitSignal(&CMdapClient::requestFailed, HostInternal, QString());
}

void CMdapClient::slotInterfaceRemoved(const CIpInterface &intf)
{
    // The request itself goes on: its next good reply settles a new interface, and silence is left
    // to the reply timer.
    if (d->currentInterface.index() != 0 && intf.index() == d->currentInterface.index())
        d->currentInterface = CIpInterface();
}

#include "mdapclient.moc"
