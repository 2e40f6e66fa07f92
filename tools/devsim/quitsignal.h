#ifndef QUITSIGNAL_H
#define QUITSIGNAL_H

#include <QObject>

#include <memory>

class CQuitSignalPrivate;

/// Turns SIGTERM and SIGINT into the signal quitRequested() on the event loop, so that the
/// emulator can tidy up (remove the addresses its bootloaders added) before it ends.
class CQuitSignal : public QObject
{
    Q_OBJECT

public:
    explicit CQuitSignal(QObject *parent = nullptr);
    ~CQuitSignal() override;

Q_SIGNALS:
    void quitRequested();

private:
    Q_DISABLE_COPY(CQuitSignal)
    std::unique_ptr<CQuitSignalPrivate> const d;
};

#endif // QUITSIGNAL_H
