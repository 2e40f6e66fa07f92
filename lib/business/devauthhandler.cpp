/*
 * Runs the login dialogue as a loop driven by the device's signals. start() shows the password
 * dialog and hands the entry to the device; the outcome comes back through the two action slots,
 * which either finish the dialogue or schedule slotRetryAuthenticateDevice(), and that calls
 * start() again until the attempts are used up. Success, cancelling and failure all leave through
 * end().
 */
#include "devauthhandler.h"

#include "application.h"
#include "businesslog_p.h"
#include "enterpassworddlg.h"

#include <QTimer>

class CDevAuthHandlerPrivate
{
public:
    // Not owned; a device deleted meanwhile simply ends the dialogue as failed.
    QPointer<CNeroviaDev> device;
    // Failed attempts so far, counting those the device refused to begin.
    quint8 retryCount = 0;
    QPointer<QWidget> parentWidget;
    // Extra line shown in the dialog instead of the standard request.
    QString message;
    int retryDelayMs = CDevAuthHandler::RetryDelayMs;
    bool ended = false;
    // Why the dialog comes back: the reason of the last failed attempt.
    QString reason;
};

CDevAuthHandler::CDevAuthHandler(QWidget *parent, CNeroviaDev *device)
    : CObject(nullptr)
    , d(new CDevAuthHandlerPrivate)
{
    d->device = device;
    d->parentWidget = parent;
    // A null device is accepted here; start() then ends as failed.
    if (device) {
        connect(
            device, &CNeroviaDev::actionFinished, this, &CDevAuthHandler::slotDeviceActionFinished);
        connect(device, &CNeroviaDev::actionFailed, this, &CDevAuthHandler::slotDeviceActionFailed);
    }
}

CDevAuthHandler::~CDevAuthHandler() = default;

void CDevAuthHandler::setMessage(const QString &message)
{
    d->message = message;
}

// The flag is set before the signal goes out, so a slot that calls back into start() finds the
// dialogue over, and a second call emits nothing. Dropping the connections keeps later results of
// the device from arriving here.
void CDevAuthHandler::end(void (CDevAuthHandler::*signal)())
{
    if (d->ended)
        return;
    d->ended = true;
    if (d->device)
        disconnect(d->device, nullptr, this, nullptr);
    emitSignal(signal);
    safeDelete();
}

void CDevAuthHandler::setRetryDelay(int ms)
{
    d->retryDelayMs = qMax(0, ms);
}

int CDevAuthHandler::retryDelay() const
{
    return d->retryDelayMs;
}

void CDevAuthHandler::start()
{
    if (d->ended)
        return;
    if (!d->device) {
        end(&CDevAuthHandler::authenticationFailed);
        return;
    }
    CEnterPasswordDlg dlg(d->parentWidget, QStringLiteral("CEnterPasswordDlg"), true);
    dlg.setWindowTitle(tr("Enter Nerovia Password"));
    if (CApplication *app = CApplication::instance())
        dlg.setSettingsPath(app->settingsPath());
    dlg.setTargetTitle(tr("Nerovia:"));
    // A dialog that comes back says why, before what it asks for.
    const QString request
        = d->message.isEmpty() ? tr("Please enter user name and password.") : d->message;
    if (!d->reason.isEmpty())
        dlg.setInfo(d->reason + QLatin1Char('\n') + request);
    else if (!d->message.isEmpty())
        dlg.setInfo(d->message);
    dlg.setTarget(d->device->antId());
    dlg.setSavePasswordVisible(false);
    const int answer = dlg.exec();
    // exec() runs its own event loop: while the dialog was open the device can have been deleted
    // or a login result can have ended the dialogue, so both are checked again.
    if (d->ended)
        return;
    if (answer != QDialog::Accepted) {
        end(&CDevAuthHandler::authenticationCanceled);
        return;
    }
    if (!d->device) {
        end(&CDevAuthHandler::authenticationFailed);
        return;
    }
    // A device busy with something else refuses; that costs an attempt like a refusal does.
    if (!d->device->authenticate(dlg.user(), dlg.password())) {
        qCDebug(lcAuth) << "The device refused to start authenticating";
        d->reason = tr("The device was busy and did not try the password.");
        // No attempt was started, so the retry is scheduled here instead of from
        // slotDeviceActionFailed().
        QTimer::singleShot(d->retryDelayMs, this, &CDevAuthHandler::slotRetryAuthenticateDevice);
    }
}

void CDevAuthHandler::slotDeviceActionFinished(
    CNeroviaDev::Action action, const QString &, const QByteArray &)
{
    if (action != CNeroviaDev::ActionAuthenticate)
        return;
    end(&CDevAuthHandler::authenticated);
}

void CDevAuthHandler::slotDeviceActionFailed(
    CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &)
{
    // The signal serves other actions of the device too, and their failures must not cost an
    // attempt.
    if (action != CNeroviaDev::ActionAuthenticate)
        return;
    d->reason = error == CNeroviaDev::ErrorAuthentication
        ? tr("The password was not accepted.")
        : tr("The device did not answer the login.");
    QTimer::singleShot(d->retryDelayMs, this, &CDevAuthHandler::slotRetryAuthenticateDevice);
}

void CDevAuthHandler::slotRetryAuthenticateDevice()
{
    if (d->ended)
        return;
    // With MaxAttempts at 3, the first and second failures bring the dialog back with the reason;
    // the third makes the count 3 and gives up.
    ++d->retryCount;
    if (d->retryCount < MaxAttempts) {
        start();
        return;
    }
    CApplication::messageBox(d->parentWidget, tr("Access to the device has failed !"),
        CApplication::Information, CApplication::Ok);
    end(&CDevAuthHandler::authenticationFailed);
}
