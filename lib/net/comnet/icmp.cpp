/*
 * Runs one echo probe at a time from the event loop. ping() stores the request and starts a short
 * timer, after which slotHandleEchoRequest() opens a socket, sends the echo and arms a read
 * notifier and a deadline. Both lead to readReplies(), and a started probe ends in finish(), which
 * frees the socket and emits one signal. The busy flag keeps a second ping() from overwriting the
 * shared fields meanwhile.
 */
#include "icmp.h"

#include "comnetlog_p.h"
#include "icmpengine_p.h"
#include "sockethelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace {

constexpr int StartDelay = 10;
constexpr int PayloadSize = 32;
constexpr int TimeToLive = 1;

quint16 nextSequence()
{
    // One counter serves the probes of all objects, so a late answer to the previous probe does
    // not match the next one. It wraps from 65535 to 0.
    static quint16 sequence = 0;
    return ++sequence;
}

} // namespace

class CIcmpPrivate
{
public:
    explicit CIcmpPrivate(CIcmp *owner)
        : owner(owner)
    { }

    int timeout = 0;
    bool busy = false;
    CIpAddress replyAddress;
    CIpAddress target;
    int roundTripTime = 0;
    CIcmp *owner = nullptr;
    CIcmp::SocketKind kind = CIcmp::NoSocket;

    int fd = -1;
    IcmpEngine::Kind engineKind = IcmpEngine::None;
    quint16 id = 0;
    quint16 sequence = 0;
    QByteArray payload = QByteArray(PayloadSize, 'E');
    QSocketNotifier *notifier = nullptr;
    QTimer *deadline = nullptr;
    QElapsedTimer sent;

    void slotHandleEchoRequest();
    void readReplies(bool atDeadline);
    void finish(bool success);
    void release();
};

void CIcmpPrivate::slotHandleEchoRequest()
{
    fd = IcmpEngine::open(TimeToLive, &engineKind);
    // The cast relies on SocketKind and IcmpEngine::Kind using the same values 0, 1 and 2.
    kind = CIcmp::SocketKind(engineKind);
    if (fd < 0) {
        // Saved at once, because the calls that follow may change errno.
        const int error = errno;
        const CSocketHelper::Result helper = CSocketHelper::lastFailure();
        qCWarning(lcIcmp) << "cannot open an ICMP socket:" << qt_error_string(error)
                          << (CSocketHelper::isPrivilegeFailure(helper)
                                     ? CSocketHelper::remedy(helper)
                                     : QString());
        finish(false);
        return;
    }
    // Mixes the process number with this object's address, so that probes running side by side are
    // likely to differ in their identifier.
    id = quint16((QCoreApplication::applicationPid() ^ quintptr(this)) & 0xFFFF);
    sequence = nextSequence();
    sent.start();
    if (!IcmpEngine::sendEcho(fd, engineKind, target.ip4Addr(), id, sequence, payload)) {
        qCDebug(lcIcmp) << "echo to" << target.toString(false)
                        << "not sent:" << qt_error_string(errno);
        finish(false);
        return;
    }
    notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [this] { readReplies(false); });
    deadline = new QTimer(owner);
    deadline->setSingleShot(true);
    // A reply may already wait in the socket while the event loop runs the timer first: one
    // last read before the probe counts as unanswered.
    QObject::connect(deadline, &QTimer::timeout, owner, [this] { readReplies(true); });
    // A negative timeout counts as 0, which still allows the one read at the deadline.
    deadline->start(qMax(0, timeout));
}

void CIcmpPrivate::readReplies(bool atDeadline)
{
    quint32 from = 0;
    QByteArray data;
    const IcmpEngine::Outcome outcome
        = IcmpEngine::receiveEcho(fd, engineKind, id, sequence, &from, &data);
    // Nothing of ours has arrived. Before the deadline the notifier and timer stay armed and the
    // probe goes on.
    if (outcome == IcmpEngine::Pending) {
        if (atDeadline)
            finish(false);
        return;
    }
    if (outcome == IcmpEngine::Failure) {
        qCDebug(lcIcmp) << "echo to" << target.toString(false)
                        << "failed:" << qt_error_string(errno);
        finish(false);
        return;
    }
    roundTripTime = int(sent.elapsed());
    // Set before the data is compared, so replyAddress() names the answering host even if altered
    // data makes the probe end in timeout().
    replyAddress = CIpAddress(from, target.storedPrefixLength());
    // Only an answer that returns our data whole proves a live host.
    finish(data == payload);
}

// May be called again or with no socket open, since the pointers and fd are reset. The notifier
// and timer go through deleteLater() because this can run inside a signal of either one.
void CIcmpPrivate::release()
{
    if (notifier) {
        notifier->setEnabled(false);
        notifier->disconnect(owner);
        notifier->deleteLater();
        notifier = nullptr;
    }
    if (deadline) {
        deadline->stop();
        deadline->disconnect(owner);
        deadline->deleteLater();
        deadline = nullptr;
    }
    // Closed after the notifier is disabled, so that the event loop does not watch a closed or
    // reused descriptor.
    IcmpEngine::close(fd);
    fd = -1;
}

void CIcmpPrivate::finish(bool success)
{
    release();
    busy = false;
    qCDebug(lcIcmp) << "probe of" << target.toString(false)
                    << (success ? "answered by" : "unanswered") << replyAddress.toString(false);
    // The signal comes last and the callers return right after finish(), because a slot may start
    // a new probe that overwrites the fields.
    if (success)
        owner->emitSignal(&CIcmp::echoReply);
    else
        owner->emitSignal(&CIcmp::timeout);
}

CIcmp::CIcmp(QObject *parent, const char *name)
    : CObject(parent)
    , d(new CIcmpPrivate(this))
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

CIcmp::~CIcmp()
{
    // A pending probe ends here without a signal.
    d->release();
}

bool CIcmp::ping(const CIpAddress &target, int timeoutMs)
{
    if (d->busy)
        return false;
    d->busy = true;
    d->target = target;
    d->timeout = timeoutMs;
    // Zero stands for "no answer yet" and makes replyAddress() fall back to the target.
    d->replyAddress = CIpAddress(quint32(0));
    d->roundTripTime = 0;
    // Started from the event loop, once the caller's code has finished.
    QTimer::singleShot(StartDelay, this, [this] { d->slotHandleEchoRequest(); });
    return true;
}

bool CIcmp::isBusy() const
{
    return d->busy;
}

CIpAddress CIcmp::replyAddress() const
{
    if (d->replyAddress.ip4Addr() != 0)
        return d->replyAddress;
    return d->target;
}

CIpAddress CIcmp::target() const
{
    return d->target;
}

int CIcmp::roundTripTime() const
{
    return d->roundTripTime;
}

CIcmp::SocketKind CIcmp::socketKind() const
{
    return d->kind;
}
