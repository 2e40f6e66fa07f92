#include "pagedeviceimpl.h"

#include "addresslease.h"
#include "appproperties.h"
#include "devauthhandler.h"
#include "devdetailsdlg.h"
#include "deviceproperties.h"
#include "devwizard.h"
#include "mywizard.h"
#include "wizard.h"
#include "wizardhelpers_p.h"

#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

class CPageDeviceImplPrivate
{
public:
    // Auto-run waits for the device's answer before it moves on.
    bool nextOnAnswer = false;
};

CPageDeviceImpl::CPageDeviceImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
    , d(new CPageDeviceImplPrivate)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    WizardHelpers::showOnWindowBackground(labelConfig);
    connect(this, &CWizardPage::setActive, this, &CPageDeviceImpl::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageDeviceImpl::killActive);
    connect(btnDetails, &QPushButton::clicked, this, &CPageDeviceImpl::btnDetails_clicked);
}

// Defined here because the unique_ptr needs the complete private class to delete it, and the
// header only declares that class.
CPageDeviceImpl::~CPageDeviceImpl() = default;

// Returns the wizard's own object, not a copy, so changes made by a query are seen by the other
// pages. It is null when the page is not inside a CMyWizard, and callers have to check for that.
CNeroviaDev *CPageDeviceImpl::device() const
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    return wiz ? &wiz->selectedDevice() : nullptr;
}

void CPageDeviceImpl::setActive()
{
    CNeroviaDev *dev = device();
    if (!dev)
        return;
    labelName->setText(dev->friendlyName());
    labelSerialNo->setText(dev->antId());
    connect(dev, &CNeroviaDev::actionFinished, this, &CPageDeviceImpl::slotDeviceActionFinished,
        Qt::UniqueConnection);
    connect(dev, &CNeroviaDev::actionFailed, this, &CPageDeviceImpl::slotDeviceActionFailed,
        Qt::UniqueConnection);
    if (dev->isPasswordProtected())
        dev->getInfo();
    showDeviceInfo(*dev, 0);
    showTemporaryAddress(*dev);
    d->nextOnAnswer = false;
    if (!WizardHelpers::property(AppProperty::AutoRun).isEmpty()) {
        QPointer<CPageDeviceImpl> self(this);
        QTimer::singleShot(WizardHelpers::autoRunTimeout(), this, [self] {
            if (self && self->wizard() && self->wizard()->currentPage() == self)
                self->autoRunNext();
        });
    }
}

// Leaving the page asks for the password of a device that has not let the wizard in yet. A
// device found a moment ago has not been asked anything: without a password of its own it
// lets the wizard in on the first question, so auto-run asks that first and moves on with the
// answer, whatever the delay.
void CPageDeviceImpl::autoRunNext()
{
    CNeroviaDev *dev = device();
    if (!dev || dev->isAccessGranted()) {
        pageNext();
        return;
    }
    // Set before the question is asked, so that an answer given during the call to getInfo still
    // finds it.
    d->nextOnAnswer = true;
    // A device busy with a question answers that one first.
    if (dev->action() == CNeroviaDev::ActionNone && !dev->getInfo()) {
        // A false result is taken to mean that no answer will come, so the page moves on now
        // instead of waiting for one.
        d->nextOnAnswer = false;
        pageNext();
    }
}

// Runs after a failed query as well as a successful one, so a device that refuses to answer does
// not stop auto-run. Clearing the flag first means that a second answer cannot advance the wizard
// twice.
void CPageDeviceImpl::nextAfterAnswer()
{
    if (!d->nextOnAnswer)
        return;
    d->nextOnAnswer = false;
    // Not from inside the device's own signal: leaving the page may start a new action on it.
    QPointer<CPageDeviceImpl> self(this);
    QTimer::singleShot(0, this, [self] {
        // The page can change between the signal and this later turn of the event loop.
        if (self && self->wizard() && self->wizard()->currentPage() == self)
            self->pageNext();
    });
}

void CPageDeviceImpl::killActive()
{
    d->nextOnAnswer = false;
    // The later pages drive the same device; its results are no longer this page's.
    if (CNeroviaDev *dev = device())
        disconnect(dev, nullptr, this, nullptr);
    for (QLabel *label : {labelName, labelSerialNo, labelIpAddress, labelBoard, labelVersion})
        label->clear();
    labelConfig->clear();
    labelInfo->hide();
    imgExclamation->hide();
    labelTemporaryAddress->hide();
}

void CPageDeviceImpl::showTemporaryAddress(const CNeroviaDev &dev)
{
    const std::shared_ptr<CAddressLease> lease = dev.portLease();
    if (!lease || !lease->isHeld()) {
        labelTemporaryAddress->hide();
        return;
    }
    labelTemporaryAddress->setText(
        tr("Port %1 has no IPv4 address of its own: the wizard gave it the temporary address %2 "
           "for this device, and removes it when it is done.")
            .arg(lease->port(), lease->address().toString(true)));
    labelTemporaryAddress->show();
}

void CPageDeviceImpl::slotDeviceActionFinished(
    CNeroviaDev::Action action, const QString &result, const QByteArray &data)
{
    Q_UNUSED(result)
    Q_UNUSED(data)
    if (action == CNeroviaDev::ActionGetInfo) {
        if (CNeroviaDev *dev = device())
            showDeviceInfo(*dev, 0);
        // Comes after the redraw, so the fields are up to date before the page is left.
        nextAfterAnswer();
    }
}

// Unlike the success slot, this redraws after the failure of any action, since the error decides
// what can be shown. Auto-run still goes on only after a failed ActionGetInfo.
void CPageDeviceImpl::slotDeviceActionFailed(
    CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details)
{
    Q_UNUSED(details)
    if (CNeroviaDev *dev = device())
        showDeviceInfo(*dev, error);
    if (action == CNeroviaDev::ActionGetInfo)
        nextAfterAnswer();
}

void CPageDeviceImpl::showDeviceInfo(const CNeroviaDev &dev, int error)
{
    if (error != 0 && error != CNeroviaDev::ErrorAuthentication) {
        for (QLabel *label : {labelIpAddress, labelBoard, labelVersion})
            label->setText(QStringLiteral("?"));
        labelConfig->setPlainText(QStringLiteral("?"));
        return;
    }
    const CIpAddress address = dev.ipAddress(0);
    labelIpAddress->setText(address.isValid() ? address.toString(false) : QStringLiteral("-"));
    labelBoard->setText(dev.boardName().isEmpty() ? QStringLiteral("-") : dev.boardName());
    labelVersion->setText(dev.build(false).isEmpty() ? QStringLiteral("-") : dev.build(false));

    if (!dev.isAccessGranted()) {
        labelInfo->setText(tr("The device is password protected, not all information is shown."));
        labelInfo->show();
        imgExclamation->show();
        labelConfig->setPlainText(tr("Password Protected"));
        return;
    }
    labelName->setText(dev.friendlyName());
    if (!dev.isOperational()) {
        labelInfo->setText(tr("The device runs its bootloader, so not all information is shown."));
        labelInfo->show();
        imgExclamation->show();
        labelConfig->setPlainText(CDevWizard(dev).bootLoaderReasons(QStringLiteral(" ")));
        return;
    }
    labelInfo->hide();
    imgExclamation->hide();
    auto prop = [&dev](QLatin1String key) { return dev.property(key); };
    if (!prop(DeviceProperty::ConfigDate).isEmpty()) {
        labelConfig->setPlainText(prop(DeviceProperty::ConfigRegion) + QLatin1String("; ")
            + prop(DeviceProperty::ConfigProvider) + QLatin1String("; ")
            + prop(DeviceProperty::ConfigService) + QLatin1Char('\n')
            + prop(DeviceProperty::ConfigDescription) + QLatin1Char('\n')
            + prop(DeviceProperty::ConfigDate));
    } else {
        labelConfig->setPlainText(
            prop(DeviceProperty::ConfigService) + QLatin1Char('\n') + tr("Factory Defaults"));
    }
}

void CPageDeviceImpl::showDetails(const CNeroviaDev &dev)
{
    CDevDetailsDlg dialog(this, nullptr, true);
    dialog.setDevice(dev);
    // Blocks until the dialog is closed, but its event loop keeps delivering signals, so the
    // device slots can run meanwhile.
    dialog.exec();
}

void CPageDeviceImpl::btnDetails_clicked()
{
    // A GUI test gets the dialog with a made-up device, with no need for a wizard, a real device
    // or a password.
    if (WizardHelpers::hasProperty(AppProperty::GuiTest)) {
        showDetails(
            CNeroviaDev(QStringLiteral("Nerovia xxxx"), QStringLiteral("012345678"), false));
        return;
    }
    CNeroviaDev *dev = device();
    if (!dev)
        return;
    if (dev->isAccessGranted()) {
        showDetails(*dev);
        return;
    }
    CDevAuthHandler *auth = WizardHelpers::beginAuthentication(wizard(), dev);
    if (!auth)
        return;
    // The outcome signals are connected before start(), so that even an immediate result is
    // noticed. Failure and cancelling share one slot, as both just end the authentication.
    connect(auth, &CDevAuthHandler::authenticated, this, &CPageDeviceImpl::slotAuthenticated);
    connect(auth, &CDevAuthHandler::authenticationFailed, this,
        &CPageDeviceImpl::slotAuthenticatedFailed);
    connect(auth, &CDevAuthHandler::authenticationCanceled, this,
        &CPageDeviceImpl::slotAuthenticatedFailed);
    auth->start();
}

void CPageDeviceImpl::slotAuthenticated()
{
    // Ends the authentication before showDetails, which does not return until the user closes the
    // dialog.
    slotAuthenticatedFailed();
    if (CNeroviaDev *dev = device()) {
        showDeviceInfo(*dev, 0);
        showDetails(*dev);
    }
}

// The common end of success, failure and cancelling, despite its name. It leaves the fields as
// they are.
void CPageDeviceImpl::slotAuthenticatedFailed()
{
    WizardHelpers::endAuthentication(wizard());
}
