/*
 * Runs a frame link on a worker thread and offers its owner blocking calls and signals. connect(),
 * write(), disconnectLink() and the destructor go through request(), which fills a one-command
 * mailbox, wakes the worker and waits until that command's number is marked done. Between commands
 * the worker waits in readOnce() while the link is open, and posts frames and state changes as
 * events, which event() turns into signals. start() has to come first, because request() refuses
 * at once without a running worker.
 */
#include "usbcontroller.h"

#include "businesslog_p.h"
#include "usbframelink_p.h"
#include "usblinksettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace {

enum EventType { DataEvent = QEvent::User + 1000, DisconnectedEvent, ConnectedEvent };

class CFrameEvent : public QEvent
{
public:
    explicit CFrameEvent(const QByteArray &bytes)
        : QEvent(QEvent::Type(DataEvent))
        , frame(bytes)
    { }
    QByteArray frame;
};

} // namespace

// The worker thread. The GUI side hands it one command at a time through a mailbox guarded
// by a mutex and waits for the result at most ResultWaitMs; frames come back as posted events.
class CUsbControllerPrivate : public QThread
{
public:
    // None marks the mailbox as empty. request() fills it only in that state, and run() sets it
    // back after the work is done.
    enum Command { None, Connect, Disconnect, Write, Stop };

    CUsbControllerPrivate(CUsbController *owner, std::unique_ptr<CUsbFrameLink> link)
        : owner(owner)
        , link(std::move(link))
    { }

    CUsbController *owner;
    std::unique_ptr<CUsbFrameLink> link;

    QMutex mutex;
    QWaitCondition commandPosted;
    QWaitCondition resultReady;
    Command command = None; // guarded by mutex
    // Numbers the posted commands. The command with number 7 is finished once doneSeq has reached
    // 7.
    quint64 commandSeq = 0; // guarded by mutex
    quint64 doneSeq = 0; // guarded by mutex
    QByteArray toWrite; // guarded by mutex
    qint64 bytesWritten = -1; // guarded by mutex
    bool connectResult = false; // guarded by mutex
    QString connectError; // guarded by mutex

    // GUI thread only.
    QByteArray received;
    bool connected = false;
    QString lastError;

    // Set before the worker starts, read only by it.
    int watchdogMs = CUsbController::WatchdogMs;

    // Worker only.
    bool written = false; // a frame was written and nothing has been read since
    // Started by the first unanswered write and left alone by later ones, so steady writing cannot
    // put off the watchdog.
    QElapsedTimer writeClock;

    bool request(Command c, const QByteArray &frame = QByteArray());
    void run() override;
    bool event(QEvent *e) override;

private:
    void workerConnect();
    void workerDisconnect(const char *why);
    void workerWrite(const QByteArray &frame);
    void readOnce();
    // The event queue takes ownership of e. This object belongs to the thread that created it, not
    // to the one in run(), so event() is called on the creator's side.
    void post(QEvent *e) { QCoreApplication::postEvent(this, e); }
};

bool CUsbControllerPrivate::request(Command c, const QByteArray &frame)
{
    QMutexLocker lock(&mutex);
    if (!isRunning())
        return false;
    // One clock covers both waits below, so the whole call is bounded by ResultWaitMs. The waits
    // are clamped to at least 1 ms, because a negative remainder would turn into a huge unsigned
    // timeout.
    QElapsedTimer clock;
    clock.start();
    // One command at a time; a command still queued is waited for first.
    while (command != None && clock.elapsed() < CUsbController::ResultWaitMs)
        resultReady.wait(&mutex, qMax<qint64>(1, CUsbController::ResultWaitMs - clock.elapsed()));
    if (command != None)
        return false;
    command = c;
    toWrite = frame;
    const quint64 mine = ++commandSeq;
    commandPosted.wakeAll();
    // The worker may be blocked in link->read() instead of on commandPosted, so both places are
    // woken.
    link->wake();
    while (doneSeq < mine && clock.elapsed() < CUsbController::ResultWaitMs)
        resultReady.wait(&mutex, qMax<qint64>(1, CUsbController::ResultWaitMs - clock.elapsed()));
    // After a timeout the command is not withdrawn: it stays in the mailbox until the worker has
    // finished it, and the next request() waits for that first.
    return doneSeq >= mine;
}

void CUsbControllerPrivate::run()
{
    for (;;) {
        Command c = None;
        QByteArray frame;
        {
            // Held only to copy the mailbox. The worker functions lock the same non-recursive
            // mutex to store results, and would deadlock if it were still held.
            QMutexLocker lock(&mutex);
            // An open link is waited on in readOnce() instead, so this wait is only for a closed
            // one. Waking without a command just goes round the loop.
            if (command == None && !link->isOpen())
                commandPosted.wait(&mutex, watchdogMs);
            c = command;
            frame = toWrite;
        }
        switch (c) {
        case None:
            break;
        case Connect:
            workerConnect();
            break;
        case Disconnect:
            workerDisconnect("asked to");
            break;
        case Write:
            workerWrite(frame);
            break;
        case Stop:
            workerDisconnect("stopping");
            break;
        }
        // The results were stored before this point, so a caller released by doneSeq finds them
        // complete. Clearing command also lets in a caller that waits for an empty mailbox.
        if (c != None) {
            QMutexLocker lock(&mutex);
            command = None;
            toWrite.clear();
            doneSeq = commandSeq;
            resultReady.wakeAll();
        }
        if (c == Stop)
            return;
        if (link->isOpen())
            readOnce();
    }
}

void CUsbControllerPrivate::readOnce()
{
    // With an unanswered write, only the rest of its time is waited. For 5000 ms and a first write
    // 4000 ms ago, waitMs is 1000; past the limit it is 0, which only polls.
    int waitMs = watchdogMs;
    if (written)
        waitMs = int(qMax<qint64>(0, watchdogMs - writeClock.elapsed()));
    QByteArray frame;
    switch (link->read(&frame, CUsbController::MaxFrameSize, waitMs)) {
    case CUsbFrameLink::Frame:
        written = false;
        post(new CFrameEvent(frame));
        return;
    case CUsbFrameLink::Failed:
        workerDisconnect("read failed");
        return;
    case CUsbFrameLink::Idle:
        // Idle also comes back early when wake() announces a command, so the clock decides whether
        // the watchdog has really run out.
        if (written && writeClock.elapsed() >= watchdogMs)
            workerDisconnect("no frame in time after a write");
        return;
    }
}

void CUsbControllerPrivate::workerConnect()
{
    QString why;
    // Connecting an open link succeeds with an empty error text and posts no second
    // ConnectedEvent.
    const bool wasOpen = link->isOpen();
    const bool ok = wasOpen || link->open(&why);
    if (ok && !wasOpen) {
        written = false;
        post(new QEvent(QEvent::Type(ConnectedEvent)));
    }
    QMutexLocker lock(&mutex);
    connectResult = ok;
    connectError = why;
}

void CUsbControllerPrivate::workerDisconnect(const char *why)
{
    // Makes closing twice harmless and keeps it to one DisconnectedEvent per opened link.
    if (!link->isOpen())
        return;
    qCInfo(lcUsb) << "closing" << link->description() << "-" << why;
    link->close();
    written = false;
    post(new QEvent(QEvent::Type(DisconnectedEvent)));
}

void CUsbControllerPrivate::workerWrite(const QByteArray &frame)
{
    qint64 n = -1;
    if (link->isOpen()) {
        n = link->write(frame);
        // A failed write expects no answer, so it leaves the watchdog as it was.
        if (n >= 0) {
            if (!written)
                writeClock.start();
            written = true;
        }
    }
    QMutexLocker lock(&mutex);
    bytesWritten = n;
    if (n < 0 && link->isOpen())
        qCDebug(lcUsb) << "write of" << frame.size() << "bytes failed";
}

bool CUsbControllerPrivate::event(QEvent *e)
{
    switch (int(e->type())) {
    case DataEvent:
        // Each frame replaces the one before, so data() has to be read before the next DataEvent
        // is handled.
        received = static_cast<CFrameEvent *>(e)->frame;
        owner->emitSignal(&CUsbController::readyRead);
        return true;
    case DisconnectedEvent:
        connected = false;
        owner->emitSignal(&CUsbController::disconnected);
        return true;
    case ConnectedEvent:
        owner->emitSignal(&CUsbController::connected);
        return true;
    default:
        return QThread::event(e);
    }
}

CUsbController::CUsbController(const CUsbLinkSettings &settings, QObject *parent)
    : CUsbController(CUsbFrameLink::create(settings), parent)
{ }

CUsbController::CUsbController(std::unique_ptr<CUsbFrameLink> link, QObject *parent)
    : CObject(parent)
    , d(std::make_unique<CUsbControllerPrivate>(this, std::move(link)))
{
    d->setObjectName(QStringLiteral("usbworker"));
}

CUsbController::~CUsbController()
{
    // The worker closes the link itself on Stop. wait() is needed because the mutex and the link
    // it uses are destroyed together with d.
    if (d->isRunning()) {
        d->request(CUsbControllerPrivate::Stop);
        d->wait();
    }
    // Events the worker posted but the loop never delivered would name a dead owner.
    QCoreApplication::removePostedEvents(d.get());
}

void CUsbController::setWatchdogInterval(int ms)
{
    // Ignored while the worker runs, since it reads the value without a lock. Values below 1
    // become 1.
    if (!d->isRunning())
        d->watchdogMs = qMax(1, ms);
}

int CUsbController::watchdogInterval() const
{
    return d->watchdogMs;
}

void CUsbController::start()
{
    if (!d->isRunning())
        d->start();
}

bool CUsbController::connect()
{
    bool ok = false;
    if (d->request(CUsbControllerPrivate::Connect)) {
        // The lock pairs with the one in workerConnect(), which stored both values before
        // request() returned true.
        QMutexLocker lock(&d->mutex);
        ok = d->connectResult;
        d->lastError = d->connectError;
    } else {
        d->lastError = QStringLiteral("the USB worker does not answer");
    }
    d->connected = ok;
    return ok;
}

bool CUsbController::isConnected() const
{
    return d->connected;
}

int CUsbController::write(const QByteArray &frame)
{
    // A command that was not finished in time gives -1 too, just like a failed write.
    if (!d->request(CUsbControllerPrivate::Write, frame))
        return -1;
    QMutexLocker lock(&d->mutex);
    return int(d->bytesWritten);
}

void CUsbController::disconnectLink()
{
    d->request(CUsbControllerPrivate::Disconnect);
}

const QByteArray &CUsbController::data() const
{
    return d->received;
}

QString CUsbController::lastError() const
{
    return d->lastError;
}

QString CUsbController::linkDescription() const
{
    return d->link->description();
}
