#include "pageupgradeimpl.h"

#include "appproperties.h"
#include "bootloaderimage.h"
#include "configuration.h"
#include "devauthhandler.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

class CPageUpgradeImplPrivate
{
public:
    CUpgradeSession session;
    // The saved configuration that the next activation restores instead of upgrading.
    CConfigBackup restore;
    int rowsDone = 0;
    bool askingPassword = false;
    // The text of labelPutConfig while it says that no configuration will be restored.
    QString putConfigText;
    // Rows whose completion was counted on the total bar already.
    bool rowCounted[CUpgradeSession::RowCount] = {};
    // Delayed calls belong to one activation; a later one ignores them.
    int generation = 0;
};

namespace {

void setWeight(QLabel *label, int weight)
{
    QFont font = label->font();
    font.setWeight(QFont::Weight(weight == 75 ? QFont::Bold : QFont::Normal));
    label->setFont(font);
}

} // namespace

CPageUpgradeImpl::CPageUpgradeImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
    , d(new CPageUpgradeImplPrivate)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    connect(this, &CWizardPage::setActive, this, &CPageUpgradeImpl::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageUpgradeImpl::killActive);
    connect(this, &CWizardPage::wizardCanceled, this, &CPageUpgradeImpl::wizardCanceled);
    CUpgradeSession *session = &d->session;
    connect(session, &CUpgradeSession::stepEntered, this, &CPageUpgradeImpl::slotStepEntered);
    connect(session, &CUpgradeSession::stepDone, this, &CPageUpgradeImpl::slotStepDone);
    connect(session, &CUpgradeSession::stepFailed, this, &CPageUpgradeImpl::slotStepFailed);
    connect(session, &CUpgradeSession::finished, this, &CPageUpgradeImpl::slotFinished);
    connect(session, &CUpgradeSession::authenticationRequired, this,
        &CPageUpgradeImpl::slotAuthenticationRequired);
    connect(session, &CUpgradeSession::taskTotalChanged, progressBarDetail,
        [this](int total) { progressBarDetail->setRange(0, total); });
    connect(
        session, &CUpgradeSession::taskValueChanged, progressBarDetail, &QProgressBar::setValue);
}

CPageUpgradeImpl::~CPageUpgradeImpl() = default;

void CPageUpgradeImpl::setRestore(const CConfigBackup &backup)
{
    d->restore = backup;
}

QLabel *CPageUpgradeImpl::rowPicture(int row) const
{
    QLabel *const pictures[CUpgradeSession::RowCount] = {imgDiscover, imgGetConfig,
        imgWaitForBootLoader, imgTransferImage, imgFlashImage, imgPutConfig};
    return row >= 0 && row < CUpgradeSession::RowCount ? pictures[row] : nullptr;
}

QLabel *CPageUpgradeImpl::rowLabel(int row) const
{
    QLabel *const labels[CUpgradeSession::RowCount] = {labelDiscover, labelGetConfig,
        labelWaitForBootLoader, labelTransferImage, labelFlashImage, labelPutConfig};
    return row >= 0 && row < CUpgradeSession::RowCount ? labels[row] : nullptr;
}

int CPageUpgradeImpl::currentStep() const
{
    return d->session.currentStep();
}

QList<int> CPageUpgradeImpl::stepsEntered() const
{
    return d->session.stepsEntered();
}

CNeroviaDev::Error CPageUpgradeImpl::errorCode() const
{
    return d->session.errorCode();
}

const CUpgradeSession &CPageUpgradeImpl::session() const
{
    return d->session;
}

CUpgradeSession &CPageUpgradeImpl::mutableSession()
{
    return d->session;
}

void CPageUpgradeImpl::setActive()
{
    ++d->generation;
    d->rowsDone = 0;
    progressBar->setValue(0);
    progressBarDetail->setValue(0);
    for (bool &counted : d->rowCounted)
        counted = false;
    for (int row = 0; row < CUpgradeSession::RowCount; ++row) {
        rowPicture(row)->hide();
        rowLabel(row)->setEnabled(true);
        setWeight(rowLabel(row), 50);
        setRowState(row, tr("not started"));
    }
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    wiz->setUpgradeResult(0, 0);
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        return;

    setEnabledNext(false);
    setEnabledBack(false);
    setEnabledCancel(false);

    CNeroviaDev *dev = &wiz->selectedDevice();
    const bool backup = !WizardHelpers::hasProperty(AppProperty::NoBackup);
    CUpgradeSession &session = d->session;
    session.setDevice(dev);
    session.setImage(&wiz->imageFile());
    session.setBackupEnabled(backup);
    session.setBackupRoot(CConfigBackup::defaultRoot());
    session.setCopyFolder(WizardHelpers::hasProperty(AppProperty::ExpertMode)
            ? QFileInfo(wiz->imageFile().fileName()).absolutePath()
            : QString());
    CApplication *app = CApplication::instance();
    session.setFactoryCredentials(app
            ? app->configuration().stringValue(QStringLiteral("FactoryDeviceUser"), QString())
            : QString(),
        app ? app->configuration().stringValue(QStringLiteral("FactoryDevicePassword"), QString())
            : QString());

    if (d->restore.isValid()) {
        // Only the last row has work to do: the configuration saved by an earlier run.
        const CConfigBackup backup = d->restore;
        d->restore = CConfigBackup();
        for (int row = CUpgradeSession::RowGetConfig; row < CUpgradeSession::RowPutConfig; ++row)
            rowLabel(row)->setEnabled(false);
        progressBar->setRange(0, CUpgradeSession::RowCount);
        session.startRestore(backup);
        return;
    }
    if (!session.isFirstRun()) {
        labelGetConfig->setEnabled(false);
    } else if (!dev->isOperational() || !backup) {
        labelGetConfig->setEnabled(false);
        d->putConfigText = labelPutConfig->text();
        labelPutConfig->setText(tr("The operational mode is being initialized."));
    }
    progressBar->setRange(0, CUpgradeSession::RowCount);
    session.start();
}

void CPageUpgradeImpl::killActive()
{
    ++d->generation;
    d->session.abort();
}

void CPageUpgradeImpl::wizardCanceled() { }

void CPageUpgradeImpl::slotStepEntered(int step)
{
    showArrow(step);
}

void CPageUpgradeImpl::slotStepDone(int step)
{
    if (step == CUpgradeSession::StepDetect) {
        // The device turned out operational after all: its configuration will come back.
        const CNeroviaDev *dev = d->session.device();
        if (dev && dev->isOperational() && d->session.isBackupEnabled()
            && !d->putConfigText.isEmpty()) {
            labelPutConfig->setText(d->putConfigText);
            labelGetConfig->setEnabled(true);
            d->putConfigText.clear();
        }
    } else if (step == CUpgradeSession::StepTransfer) {
        setEnabledCancel(false);
    }
    showDone(step);
}

void CPageUpgradeImpl::slotStepFailed(int step)
{
    showFailed(step);
}

void CPageUpgradeImpl::slotFinished(CNeroviaDev::Error error, int step)
{
    if (auto *wiz = qobject_cast<CMyWizard *>(wizard())) {
        if (error != CNeroviaDev::ErrorNone) {
            wiz->setUpgradeResult(error, step);
            const CConfigBackup saved = d->session.diskBackup();
            const CNeroviaDev *dev = d->session.device();
            wiz->setUpgradeReport(d->session.errorDetails(),
                saved.state == CConfigBackup::StatePending ? saved.folder() : QString(),
                d->session.reachedRestore() && dev && dev->isOperational());
            wiz->setUpgradeFailure(d->session.failureSummary());
        }
    }
    pageNext();
}

void CPageUpgradeImpl::slotAuthenticationRequired()
{
    const int generation = d->generation;
    QPointer<CPageUpgradeImpl> self(this);
    QTimer::singleShot(PasswordDelayMs, this, [self, generation] {
        if (self && self->d->generation == generation)
            self->askAuthentication();
    });
}

void CPageUpgradeImpl::askAuthentication()
{
    CMyWizard *wiz = qobject_cast<CMyWizard *>(wizard());
    CNeroviaDev *dev = d->session.device();
    if (!wiz || !dev || d->askingPassword)
        return;
    d->askingPassword = true;
    CDevAuthHandler *auth = WizardHelpers::beginAuthentication(wiz, dev);
    auth->setMessage(tr("The password has changed, please enter the new user name and password."));
    connect(auth, &CDevAuthHandler::authenticated, this, &CPageUpgradeImpl::slotAuthenticated);
    connect(auth, &CDevAuthHandler::authenticationFailed, this,
        &CPageUpgradeImpl::slotAuthenticationFailed);
    connect(auth, &CDevAuthHandler::authenticationCanceled, this,
        &CPageUpgradeImpl::slotAuthenticationFailed);
    auth->start();
}

void CPageUpgradeImpl::slotAuthenticated()
{
    WizardHelpers::endAuthentication(wizard());
    d->askingPassword = false;
    d->session.retryStep();
}

void CPageUpgradeImpl::slotAuthenticationFailed()
{
    WizardHelpers::endAuthentication(wizard());
    d->askingPassword = false;
    d->session.failAuthentication();
}

// The row's picture shows its state; screen readers get it as text, on the picture and on the
// row's text.
void CPageUpgradeImpl::setRowState(int row, const QString &state)
{
    rowPicture(row)->setAccessibleName(state);
    rowLabel(row)->setAccessibleDescription(state);
}

void CPageUpgradeImpl::showArrow(int step)
{
    const int row = CUpgradeSession::stepInfo(step).row;
    if (row < 0)
        return;
    rowPicture(row)->setPixmap(CMyWizard::picture(QStringLiteral("arrow.png")));
    rowPicture(row)->show();
    setWeight(rowLabel(row), 75);
    setRowState(row, tr("in progress"));
}

void CPageUpgradeImpl::showDone(int step)
{
    const int row = CUpgradeSession::stepInfo(step).row;
    if (row < 0)
        return;
    rowPicture(row)->setPixmap(CMyWizard::picture(QStringLiteral("done.png")));
    setWeight(rowLabel(row), 50);
    setRowState(row, tr("done"));
    // The backup row is marked done after each of its parts; it counts once on the total.
    if (!d->rowCounted[row]) {
        d->rowCounted[row] = true;
        ++d->rowsDone;
        progressBar->setValue(d->rowsDone);
    }
}

void CPageUpgradeImpl::showFailed(int step)
{
    const int row = CUpgradeSession::stepInfo(step).row;
    if (row >= 0) {
        rowPicture(row)->setPixmap(CMyWizard::picture(QStringLiteral("failed.png")));
        rowPicture(row)->show();
        setRowState(row, tr("failed"));
    }
    setEnabledCancel(true);
}
