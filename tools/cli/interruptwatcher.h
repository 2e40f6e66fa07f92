#ifndef INTERRUPTWATCHER_H
#define INTERRUPTWATCHER_H

#include <QObject>

#include <memory>

class CInterruptWatcherPrivate;

/// Turns Ctrl+C (SIGINT) and SIGTERM into the interrupted() signal, delivered by the event
/// loop so that the running command can abort its device action and close its servers.
/// A second Ctrl+C ends the program at once. One watcher per process.
class CInterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit CInterruptWatcher(QObject *parent = nullptr);
    ~CInterruptWatcher() override;

    /// Whether a signal arrived; safe to call from a blocking read that got EINTR.
    static bool interruptRequested();

Q_SIGNALS:
    void interrupted(int signalNumber);

private:
    Q_DISABLE_COPY(CInterruptWatcher)
    std::unique_ptr<CInterruptWatcherPrivate> const d;
};

#endif // INTERRUPTWATCHER_H
