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

#include <atomic>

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
// by a mutex and waits for the result at most ResultWaitMs; frames to write go into an outbox
// the GUI side never waits on, frames read come back as posted events. No call of the worker
// blocks longer than WriteSliceMs or its read wait, so that commands, and above all Stop,
// are taken up in time even when the device has stopped reading.
class CUsbControllerPrivate : public QThread
{
public:
    enum Command { None, Connect, Disconnect, Stop };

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
    quint64 commandSeq = 0; // guarded by mutex
    quint64 doneSeq = 0; // guarded by mutex
    QList<QByteArray> outbox; // guarded by mutex
    bool connectResult = false; // guarded by mutex
    QString connectError; // guarded by mutex

    // GUI thread only.
    QByteArray received;
    bool connected = false;
    QString lastError;
    int dropped = 0;

    // Set by the GUI side, read by the worker.
    std::atomic<int> watchdogMs {CUsbController::WatchdogMs};

    // Worker only.
    bool written = false; // a frame was written and nothing has been read since
    QElapsedTimer writeClock;
    QElapsedTimer stallClock; // since the link first refused the frame now waiting

    bool request(Command c);
    void run() override;
    bool event(QEvent *e) override;

private:
    void workerConnect();
    void workerDisconnect(const char *why);
    void writeNext();
    void readOnce(bool writesWaiting);
    void post(QEvent *e) { QCoreApplication::postEvent(this, e); }
};

bool CUsbControllerPrivate::request(Command c)
{
    QMutexLocker lock(&mutex);
    if (!isRunning())
        return false;
    QElapsedTimer clock;
    clock.start();
    // One command at a time; a command still queued is waited for first.
    while (command != None && clock.elapsed() < CUsbController::ResultWaitMs)
        resultReady.wait(&mutex, qMax<qint64>(1, CUsbController::ResultWaitMs - clock.elapsed()));
    if (command != None)
        return false;
    command = c;
    const quint64 mine = ++commandSeq;
    commandPosted.wakeAll();
    link->wake();
    while (doneSeq < mine && clock.elapsed() < CUsbController::ResultWaitMs)
        resultReady.wait(&mutex, qMax<qint64>(1, CUsbController::ResultWaitMs - clock.elapsed()));
    return doneSeq >= mine;
}

void CUsbControllerPrivate::run()
{
    for (;;) {
        Command c = None;
        bool writesWaiting = false;
        {
            QMutexLocker lock(&mutex);
            if (command == None && !link->isOpen())
                commandPosted.wait(&mutex, watchdogMs);
            c = command;
            writesWaiting = !outbox.isEmpty();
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
        case Stop:
            workerDisconnect("stopping");
            break;
        }
        if (c != None) {
            QMutexLocker lock(&mutex);
            command = None;
            doneSeq = commandSeq;
            resultReady.wakeAll();
        }
        if (c == Stop)
            return;
        if (!link->isOpen())
            continue;
        if (writesWaiting)
            writeNext();
        if (link->isOpen())
            readOnce(writesWaiting);
    }
}

void CUsbControllerPrivate::writeNext()
{
    QByteArray frame;
    {
        QMutexLocker lock(&mutex);
        if (outbox.isEmpty())
            return;
        frame = outbox.first();
    }
    const qint64 n = link->write(frame, CUsbController::WriteSliceMs);
    if (n < 0) {
        workerDisconnect("write failed");
        return;
    }
    if (n == 0) {
        // The device takes nothing. As long as the watchdog allows the frame waits; then the
        // link is closed as one whose device has stopped answering.
        if (!stallClock.isValid())
            stallClock.start();
        if (stallClock.elapsed() >= watchdogMs)
            workerDisconnect("the device takes no frames");
        return;
    }
    stallClock.invalidate();
    {
        QMutexLocker lock(&mutex);
        if (!outbox.isEmpty())
            outbox.removeFirst();
    }
    if (!written)
        writeClock.start();
    written = true;
}

void CUsbControllerPrivate::readOnce(bool writesWaiting)
{
    int waitMs = watchdogMs;
    if (written)
        waitMs = int(qMax<qint64>(0, watchdogMs - writeClock.elapsed()));
    // Frames waiting to go out are not held up by a quiet device.
    if (writesWaiting)
        waitMs = 0;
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
        if (written && writeClock.elapsed() >= watchdogMs)
            workerDisconnect("no frame in time after a write");
        return;
    }
}

void CUsbControllerPrivate::workerConnect()
{
    QString why;
    const bool wasOpen = link->isOpen();
    const bool ok = wasOpen || link->open(&why);
    if (ok && !wasOpen) {
        written = false;
        stallClock.invalidate();
        post(new QEvent(QEvent::Type(ConnectedEvent)));
    }
    QMutexLocker lock(&mutex);
    connectResult = ok;
    connectError = why;
}

void CUsbControllerPrivate::workerDisconnect(const char *why)
{
    {
        // What was meant for this link is not sent over the next one.
        QMutexLocker lock(&mutex);
        outbox.clear();
    }
    if (!link->isOpen())
        return;
    qCInfo(lcUsb) << "closing" << link->description() << "-" << why;
    link->close();
    written = false;
    stallClock.invalidate();
    post(new QEvent(QEvent::Type(DisconnectedEvent)));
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
    if (!d->connected || !d->isRunning())
        return -1;
    {
        QMutexLocker lock(&d->mutex);
        // A device that does not read cannot make the host hoard its answers.
        if (d->outbox.size() >= MaxQueuedFrames) {
            if (d->dropped++ % 1000 == 0)
                qCDebug(lcUsb) << "the link does not take frames: dropped" << d->dropped;
            return -1;
        }
        d->outbox.append(frame);
        d->commandPosted.wakeAll();
    }
    d->link->wake();
    return int(frame.size());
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
