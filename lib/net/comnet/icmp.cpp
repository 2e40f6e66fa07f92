/*
 * Probes one address at a time with an ICMP echo and reports the outcome by a signal. ping() only
 * notes the target and schedules slotHandleEchoRequest(), which sends from a socket of its own or,
 * when that is not permitted, hands the probe to the socket helper. watch() then waits for either
 * with a notifier and a deadline. Every outcome goes through finish(), which frees the sockets and
 * emits echoReply() or timeout(); the results stay readable until the next ping().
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

#include <cerrno>

namespace {

constexpr int StartDelay = 10;
constexpr int TimeToLive = 1;
// The helper waits the probe's own time-out; starting it may take a moment more on a loaded
// machine (or through pkexec).
constexpr int HelperMarginMs = 3000;

// One counter for all probes of the process, so that a late reply to an earlier probe does not
// match a newer one. It wraps from 65535 to 0.
quint16 nextSequence()
{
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
    QSocketNotifier *notifier = nullptr;
    QTimer *deadline = nullptr;
    QElapsedTimer sent;
    CSocketHelper::Call helperCall;

    void slotHandleEchoRequest();
    void startHelperProbe(int refusal);
    void readReplies(bool atDeadline);
    void readHelperAnswer(bool atDeadline);
    void watch(int fd, int waitMs, void (CIcmpPrivate::*reader)(bool));
    void finish(bool success);
    void release();
};

void CIcmpPrivate::slotHandleEchoRequest()
{
    fd = IcmpEngine::open(TimeToLive, &engineKind);
    // Relies on both enums giving the same kinds the same values.
    kind = CIcmp::SocketKind(engineKind);
    if (fd < 0) {
        // Only a lack of permission leads to the helper; it would not cure any other error. The
        // number is passed on because later calls may overwrite errno.
        if (errno == EPERM || errno == EACCES) {
            startHelperProbe(errno);
            return;
        }
        qCWarning(lcIcmp) << "cannot open an ICMP socket:" << qt_error_string(errno);
        finish(false);
        return;
    }
    // Mixes process and object so that probes running side by side rarely share an identifier:
    // 0x1234 ^ 0x5678 gives 0x444C. The sequence is compared as well.
    id = quint16((QCoreApplication::applicationPid() ^ quintptr(this)) & 0xFFFF);
    sequence = nextSequence();
    sent.start();
    if (!IcmpEngine::sendEcho(fd, target.ip4Addr(), id, sequence)) {
        qCDebug(lcIcmp) << "echo to" << target.toString(false)
                        << "not sent:" << qt_error_string(errno);
        finish(false);
        return;
    }
    watch(fd, timeout, &CIcmpPrivate::readReplies);
}

void CIcmpPrivate::startHelperProbe(int refusal)
{
    const QByteArray interfaceName = IcmpEngine::interfaceFor(target.ip4Addr());
    if (interfaceName.isEmpty()) {
        // Off every attached network: no neighbour could answer an echo that ends at the
        // first router anyway.
        qCDebug(lcIcmp) << "no interface on the network of" << target.toString(false);
        finish(false);
        return;
    }
    kind = CIcmp::HelperProbe;
    // The helper is given between 1 and 2000 ms: a time-out of 0 becomes 1, and 5000 becomes 2000.
    const CSocketHelper::Result started = CSocketHelper::startCall(
        {CSocketHelper::probeRequest(target.ip4Addr(), interfaceName, qBound(1, timeout, 2000))},
        &helperCall);
    if (helperCall.channel < 0) {
        qCWarning(lcIcmp) << "cannot open an ICMP socket:" << qt_error_string(refusal)
                          << CSocketHelper::remedy(started);
        finish(false);
        return;
    }
    sent.start();
    // The deadline here is longer than the helper's own wait, 3500 ms for a time-out of 500, so
    // that its answer normally comes first.
    watch(helperCall.channel, qMax(0, timeout) + HelperMarginMs, &CIcmpPrivate::readHelperAnswer);
}

// Calls the reader with false whenever the socket is readable and with true once at the deadline.
// The reader must call finish() when the probe is decided and may return without it only before
// the deadline. finish() removes both objects again, so one pair exists per probe.
void CIcmpPrivate::watch(int socket, int waitMs, void (CIcmpPrivate::*reader)(bool))
{
    notifier = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, owner);
    QObject::connect(
        notifier, &QSocketNotifier::activated, owner, [this, reader] { (this->*reader)(false); });
    deadline = new QTimer(owner);
    deadline->setSingleShot(true);
    // A reply may already wait in the socket while the event loop runs the timer first: one
    // last read before the probe counts as unanswered.
    QObject::connect(deadline, &QTimer::timeout, owner, [this, reader] { (this->*reader)(true); });
    deadline->start(qMax(0, waitMs));
}

// Being readable does not yet mean that the answer is complete, so an unready one is left for the
// next call, or given up at the deadline.
void CIcmpPrivate::readHelperAnswer(bool atDeadline)
{
    if (!CSocketHelper::isAnswerReady(helperCall)) {
        if (atDeadline) {
            qCWarning(lcIcmp) << "the socket helper did not answer the probe of"
                              << target.toString(false);
            CSocketHelper::abandonCall(&helperCall);
            finish(false);
        }
        return;
    }
    const CSocketHelper::Result r = CSocketHelper::finishCall(&helperCall);
    const QList<QByteArray> words = r.answer.split(' ');
    if (r.status == CSocketHelper::Answered && words.size() == 3 && words.first() == "busy") {
        replyAddress = CIpAddress(QHostAddress(QString::fromLatin1(words.at(1))).toIPv4Address(),
            target.storedPrefixLength());
        roundTripTime = words.at(2).toInt();
        finish(replyAddress.ip4Addr() != 0);
        return;
    }
    if (r.status != CSocketHelper::Answered || r.answer != "free")
        qCWarning(lcIcmp) << "the socket helper did not probe" << target.toString(false) << ":"
                          << CSocketHelper::remedy(r);
    finish(false);
}

void CIcmpPrivate::readReplies(bool atDeadline)
{
    quint32 from = 0;
    bool intact = false;
    const IcmpEngine::Outcome outcome
        = IcmpEngine::receiveEcho(fd, engineKind, id, sequence, &from, &intact);
    // Nothing that belongs to this probe has arrived yet; the notifier stays on.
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
    replyAddress = CIpAddress(from, target.storedPrefixLength());
    // Only an answer that returns our data whole proves a live host.
    finish(intact);
}

// Frees whatever the probe has open and resets the fields. Besides finish(), the destructor calls
// it, whatever stage the probe has reached.
void CIcmpPrivate::release()
{
    if (notifier) {
        notifier->setEnabled(false);
        notifier->disconnect(owner);
        // release() can run inside a signal of the notifier or of the timer, so neither is deleted
        // directly.
        notifier->deleteLater();
        notifier = nullptr;
    }
    if (deadline) {
        deadline->stop();
        deadline->disconnect(owner);
        deadline->deleteLater();
        deadline = nullptr;
    }
    IcmpEngine::close(fd);
    fd = -1;
    CSocketHelper::abandonCall(&helperCall);
}

// The one end of every probe. Everything is released and busy is cleared before the signal, so
// that a slot may start the next ping() at once; nothing is touched after it.
void CIcmpPrivate::finish(bool success)
{
    release();
    busy = false;
    qCDebug(lcIcmp) << "probe of" << target.toString(false)
                    << (success ? "answered by" : "unanswered") << replyAddress.toString(false);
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

// A probe under way ends without a signal, and one that is only scheduled never starts, as its
// timer is bound to this object.
CIcmp::~CIcmp()
{
    d->release();
}

// False while a probe is running, which then goes on unchanged. True promises only a later signal:
// a socket that cannot be opened is reported by timeout() too.
bool CIcmp::ping(const CIpAddress &target, int timeoutMs)
{
    if (d->busy)
        return false;
    d->busy = true;
    d->target = target;
    d->timeout = timeoutMs;
    // Zero means that nobody has replied; replyAddress() then gives the target.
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
    // Set when a probe starts and kept after it ends, so it tells how the latest one was sent.
    return d->kind;
}
