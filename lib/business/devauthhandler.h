#ifndef DEVAUTHHANDLER_H
#define DEVAUTHHANDLER_H

#include "neroviadev.h"
#include "object.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class CDevAuthHandlerPrivate;

/// Unlocks a device: asks for user name and password, tries them with the device's
/// authenticate action and asks again after a refusal, at most three times, two seconds
/// apart.
///
/// Ends with exactly one of authenticated(), authenticationCanceled() or
/// authenticationFailed(), then deletes itself: the caller must not touch it afterwards.
///
///     auto *auth = new CDevAuthHandler(this, &device);
///     connect(auth, &CDevAuthHandler::authenticated, this, &CPage::slotUnlocked);
///     auth->start();
class CDevAuthHandler : public CObject
{
    Q_OBJECT

public:
    static constexpr int RetryDelayMs = 2000;
    static constexpr int MaxAttempts = 3;

    CDevAuthHandler(QWidget *parent, CNeroviaDev *device);
    ~CDevAuthHandler() override;

    void setMessage(const QString &message);
    /// The pause after a refusal: RetryDelayMs unless a test shortens it.
    void setRetryDelay(int ms);
    int retryDelay() const;
    void start();

Q_SIGNALS:
    void authenticated();
    void authenticationCanceled();
    void authenticationFailed();

public Q_SLOTS:
    void slotDeviceActionFinished(
        CNeroviaDev::Action action, const QString &result, const QByteArray &data);
    void slotDeviceActionFailed(
        CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);
    void slotRetryAuthenticateDevice();

private:
    void end(void (CDevAuthHandler::*signal)());

    Q_DISABLE_COPY(CDevAuthHandler)
    std::unique_ptr<CDevAuthHandlerPrivate> const d;
};

#endif // DEVAUTHHANDLER_H
