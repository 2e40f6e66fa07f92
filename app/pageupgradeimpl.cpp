#include "pageupgradeimpl.h"

#include "appproperties.h"
#include "bootloaderimage.h"
#include "configuration.h"
#include "devauthhandler.h"
#include "devwizard.h"
#include "diagnosticlog.h"
#include "fleetupgrade.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPair>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

namespace {

// The columns of the list of several devices.
enum FleetColumn { ColumnName, ColumnSerial, ColumnStep, ColumnProgress, ColumnResult };

// A device's bar counts its task rows, each in this many parts.
constexpr int RowScale = 100;

} // namespace

class CPageUpgradeImplPrivate
{
public:
    CUpgradeSession session;
    // The saved configuration that the next activation restores instead of upgrading.
    CConfigBackup restore;
    // Number of distinct rows finished, which is the value of the total bar.
    int rowsDone = 0;
    // True from the start of an authentication until its outcome, so that a second request does
    // not open another one.
    bool askingPassword = false;
    // The text of labelPutConfig while it says that no configuration will be restored.
    QString putConfigText;
    // Rows whose completion was counted on the total bar already.
    bool rowCounted[CUpgradeSession::RowCount] = {};
    // Delayed calls belong to one activation; a later one ignores them.
    int generation = 0;

    // The run of several devices, one row each in listProgress.
    struct FleetRow
    {
        QTreeWidgetItem *item = nullptr;
        QProgressBar *bar = nullptr;
        bool rowCounted[CUpgradeSession::RowCount] = {};
        int rowsDone = 0;
    };
    std::unique_ptr<CFleetUpgrade> fleet;
    std::vector<FleetRow> fleetRows;
    // Devices of the run that wait for a password dialog, one open at a time: (entry, asked by
    // its session after the restart).
    QList<QPair<int, bool>> passwordQueue;
};

namespace {

void setWeight(QLabel *label, int weight)
{
    QFont font = label->font();
    // Callers pass 75 for bold; other values, such as the 50 used here, give the normal weight.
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
    // Connected once for the page's life; the same session object serves all activations.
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

CPageUpgradeImpl::~CPageUpgradeImpl()
{
    if (d->fleet)
        d->fleet->disconnect(this);
}

const CFleetUpgrade *CPageUpgradeImpl::fleet() const
{
    return d->fleet.get();
}

void CPageUpgradeImpl::setRestore(const CConfigBackup &backup)
{
    // Has to be called before the page is activated, since setActive() is what reads it.
    d->restore = backup;
}

QLabel *CPageUpgradeImpl::rowPicture(int row) const
{
    // Indexed by the session's row number, so the order must follow the session's rows.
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
    const bool guiTest = WizardHelpers::hasProperty(AppProperty::GuiTest);
    // Several devices: one row each instead of the task rows of one device.
    const bool several = wiz->isSeveralChosen();
    for (int row = 0; row < CUpgradeSession::RowCount; ++row)
        rowLabel(row)->setVisible(!several);
    TextLabel2->setVisible(!several);
    progressBarDetail->setVisible(!several);
    listProgress->setVisible(several);
    d->passwordQueue.clear();
    if (d->fleet) {
        d->fleet->disconnect(this);
        d->fleet.reset();
    }
    if (several)
        showFleetRows(wiz->chosenDevices());
    if (guiTest)
        return;

    setEnabledNext(false);
    setEnabledBack(false);
    setEnabledCancel(false);
    if (several) {
        startFleet();
        return;
    }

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
    d->passwordQueue.clear();
    if (d->fleet) {
        d->fleet->disconnect(this);
        d->fleet->abort();
    }
}

void CPageUpgradeImpl::startFleet()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    const QList<CNeroviaDev> &chosen = wiz->chosenDevices();
    d->fleet = std::make_unique<CFleetUpgrade>();
    CFleetUpgrade *f = d->fleet.get();
    f->setMode(CUpgradeSession::ModeUpgrade);
    f->setParallel(int(chosen.size()));
    f->setImage(&wiz->imageFile());
    f->setPreflightOptions(WizardHelpers::preflightOptions());
    f->setBackupEnabled(!WizardHelpers::hasProperty(AppProperty::NoBackup));
    // Each device's backup has a folder of its own below the backup root. The expert's copies
    // beside the image carry no device in their names: several devices would overwrite each
    // other's there, so a run of several writes none.
    f->setBackupRoot(CConfigBackup::defaultRoot());
    CApplication *app = CApplication::instance();
    f->setFactoryCredentials(app
            ? app->configuration().stringValue(QStringLiteral("FactoryDeviceUser"), QString())
            : QString(),
        app ? app->configuration().stringValue(QStringLiteral("FactoryDevicePassword"), QString())
            : QString());
    // The wizard's pace, as for one device.
    f->setStepDelay(d->session.stepDelay());
    f->setSearchInterval(d->session.searchInterval());

    // The rows follow the entries' order.
    for (const CNeroviaDev &device : chosen)
        f->addDevice(device);
    for (int i = 0; i < f->count(); ++i)
        updateFleetRow(i);

    connect(f, &CFleetUpgrade::statusChanged, this, [this](int index) { updateFleetRow(index); });
    connect(f, &CFleetUpgrade::stepEntered, this,
        [this](int index, int) { updateFleetRow(index, true); });
    connect(f, &CFleetUpgrade::stepDone, this, [this](int index, int step) {
        countFleetRowDone(index, step);
        updateFleetRow(index, true);
    });
    connect(f, &CFleetUpgrade::stepFailed, this,
        [this](int index, int) { updateFleetRow(index, true); });
    connect(f, &CFleetUpgrade::taskChanged, this, [this](int index) { updateFleetRow(index); });
    connect(f, &CFleetUpgrade::entryEnded, this, [this](int index) {
        updateFleetRow(index);
        int ended = 0;
        for (int i = 0; i < d->fleet->count(); ++i)
            ended += d->fleet->status(i) == CFleetUpgrade::StatusEnded ? 1 : 0;
        progressBar->setValue(ended);
    });
    connect(f, &CFleetUpgrade::authenticationRequired, this,
        [this](int index) { askFleetAuthentication(index, false); });
    connect(f, &CFleetUpgrade::sessionAuthenticationRequired, this,
        [this](int index) { askFleetAuthentication(index, true); });
    connect(f, &CFleetUpgrade::finished, this, &CPageUpgradeImpl::slotFleetFinished);
    f->start();
}

void CPageUpgradeImpl::showFleetRows(const QList<CNeroviaDev> &devices)
{
    listProgress->clear();
    d->fleetRows.clear();
    d->fleetRows.resize(size_t(devices.size()));
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const CNeroviaDev &device = devices.at(i);
        CPageUpgradeImplPrivate::FleetRow &row = d->fleetRows[size_t(i)];
        // Plain text, on one line: the names come from the devices.
        row.item = new QTreeWidgetItem(listProgress);
        row.item->setText(ColumnName, CDiagnosticLog::oneLine(device.friendlyName()));
        row.item->setText(ColumnSerial, CDiagnosticLog::oneLine(device.antId()));
        row.item->setText(ColumnStep, tr("Waiting"));
        row.bar = new QProgressBar(listProgress);
        row.bar->setRange(0, CUpgradeSession::RowCount * RowScale);
        row.bar->setValue(0);
        row.bar->setAccessibleName(
            tr("Progress of %1").arg(CDiagnosticLog::oneLine(device.antId())));
        listProgress->setItemWidget(row.item, ColumnProgress, row.bar);
    }
    listProgress->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    listProgress->header()->setSectionResizeMode(ColumnResult, QHeaderView::Stretch);
    progressBar->setRange(0, int(devices.size()));
    progressBar->setValue(0);
}

// The backup row is done after each of its parts; like the task rows, it counts once.
void CPageUpgradeImpl::countFleetRowDone(int index, int step)
{
    const int row = CUpgradeSession::stepInfo(step).row;
    if (index < 0 || size_t(index) >= d->fleetRows.size() || row < 0)
        return;
    CPageUpgradeImplPrivate::FleetRow &r = d->fleetRows[size_t(index)];
    if (!r.rowCounted[row]) {
        r.rowCounted[row] = true;
        ++r.rowsDone;
    }
}

// stepChanged: the task bar still holds the step before (or a failed step's full bar).
void CPageUpgradeImpl::updateFleetRow(int index, bool stepChanged)
{
    const CFleetUpgrade *f = d->fleet.get();
    if (!f || index < 0 || size_t(index) >= d->fleetRows.size())
        return;
    const CPageUpgradeImplPrivate::FleetRow &r = d->fleetRows[size_t(index)];
    r.item->setText(ColumnStep, fleetStepText(index));
    int value = r.rowsDone * RowScale;
    if (f->status(index) == CFleetUpgrade::StatusEnded) {
        const QString result = fleetResultText(index);
        r.item->setText(ColumnResult, result);
        r.item->setToolTip(ColumnResult, result);
        // Full only for a device that is done: a failed row's task bar ends full as well.
        if (f->outcome(index) == CFleetUpgrade::OutcomeDone)
            r.bar->setValue(r.bar->maximum());
        else
            r.bar->setValue(qMin(r.bar->value(), qMax(value, r.bar->maximum() - 1)));
        return;
    }
    if (const CUpgradeSession *session = f->session(index)) {
        // Within the current row, its task bar; a row counted already is not counted again.
        const int row = CUpgradeSession::stepInfo(session->currentStep()).row;
        if (!stepChanged && row >= 0 && !r.rowCounted[row] && session->taskTotal() > 0)
            value += qBound(0, session->taskValue(), session->taskTotal()) * RowScale
                / session->taskTotal();
    }
    r.bar->setValue(qMax(r.bar->value(), qMin(value, r.bar->maximum())));
}

QString CPageUpgradeImpl::fleetStepText(int index) const
{
    const CFleetUpgrade *f = d->fleet.get();
    const CUpgradeSession *session = f->session(index);
    int step = CUpgradeSession::StepNone;
    switch (f->status(index)) {
    case CFleetUpgrade::StatusWaiting:
        return tr("Waiting");
    case CFleetUpgrade::StatusSearching:
        return tr("Looking for the device");
    case CFleetUpgrade::StatusReading:
        return tr("Reading its information");
    case CFleetUpgrade::StatusRunning:
        step = session ? session->currentStep() : CUpgradeSession::StepNone;
        break;
    case CFleetUpgrade::StatusEnded:
        if (f->outcome(index) == CFleetUpgrade::OutcomeDone)
            return tr("Done");
        step = f->failedStep(index);
        break;
    }
    switch (CUpgradeSession::stepInfo(step).row) {
    case CUpgradeSession::RowDiscover:
        return tr("Detecting the device");
    case CUpgradeSession::RowGetConfig:
        return tr("Backing up the configuration");
    case CUpgradeSession::RowWaitForBootLoader:
        return tr("Starting upgrade mode");
    case CUpgradeSession::RowTransferImage:
        return tr("Transferring the software");
    case CUpgradeSession::RowFlashImage:
        return tr("Installing the software");
    case CUpgradeSession::RowPutConfig:
        return tr("Restoring the configuration");
    case CUpgradeSession::RowNone:
    case CUpgradeSession::RowCount:
        break;
    }
    return step == CUpgradeSession::StepDone ? tr("Done") : QStringLiteral("-");
}

bool CPageUpgradeImpl::fleetSucceeded(int index) const
{
    const CFleetUpgrade *f = d->fleet.get();
    switch (f->outcome(index)) {
    case CFleetUpgrade::OutcomeDone:
        return true;
    case CFleetUpgrade::OutcomeFailed:
        // As for one device: the new software runs, only its password kept the configuration
        // from going back.
        return f->error(index) == CNeroviaDev::ErrorAuthentication
            && CUpgradeSession::runsOnNewSoftware(f->failedStep(index));
    default:
        return false;
    }
}

QString CPageUpgradeImpl::refusalText(CUpgradePreflight::Refusal refusal, const CNeroviaDev &device)
{
    switch (refusal) {
    case CUpgradePreflight::RefusalNone:
        break;
    case CUpgradePreflight::RefusalNotCompatible:
        return tr("Left as it is: the system software is not built for its board %1.")
            .arg(device.boardName());
    case CUpgradePreflight::RefusalSameVersion:
        return tr("Left as it is: it runs version %1 already.").arg(device.build(false));
    case CUpgradePreflight::RefusalOlderVersion:
        return tr("Left as it is: the system software is older than its version %1.")
            .arg(device.build(false));
    case CUpgradePreflight::RefusalUsbBootLoader:
        return tr("Left as it is: its bootloader cannot take an upgrade over USB; connect it by "
                  "Ethernet.");
    }
    return QString();
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity)
QString CPageUpgradeImpl::fleetResultText(int index) const
{
    const CFleetUpgrade *f = d->fleet.get();
    const CNeroviaDev *device = f->device(index);
    const CUpgradeSession *session = f->session(index);
    const QString details = CDiagnosticLog::oneLine(f->details(index));
    const QString build = CDiagnosticLog::oneLine(f->buildAfter(index));
    switch (f->outcome(index)) {
    case CFleetUpgrade::OutcomeNone:
        return QString();
    case CFleetUpgrade::OutcomeDone:
        return build.isEmpty() ? tr("Upgraded.") : tr("Upgraded to %1.").arg(build);
    case CFleetUpgrade::OutcomeFailed:
        break;
    case CFleetUpgrade::OutcomeNotFound:
        return tr("The device did not answer.");
    case CFleetUpgrade::OutcomeOtherMode:
        return tr("The device runs its bootloader.");
    case CFleetUpgrade::OutcomeNoAccess:
        return f->error(index) == CNeroviaDev::ErrorAuthentication
            ? tr("The device refused the user name and password.")
            : tr("Its information could not be read: %1")
                  .arg(CDevWizard::errorText(f->error(index)).simplified());
    case CFleetUpgrade::OutcomeRefused:
        return device ? refusalText(f->refusal(index), *device) : QString();
    case CFleetUpgrade::OutcomeNotStarted:
        return tr("The upgrade could not start.");
    case CFleetUpgrade::OutcomeNoBootLoaderSearch:
        return tr("Bootloaders cannot be listened for: %1").arg(details);
    case CFleetUpgrade::OutcomeCancelled:
        return tr("Cancelled.");
    case CFleetUpgrade::OutcomeNoPorts:
        return tr("Left as it is: its bootloader cannot be answered on its network interface: %1")
            .arg(details);
    }
    if (fleetSucceeded(index))
        return tr("Upgraded to %1, but its configuration could not be restored: the device is "
                  "password protected.")
            .arg(build);
    // One line in the list: the catalogue's paragraphs run on.
    QString text
        = (session && !session->failureSummary().isEmpty() ? session->failureSummary()
                                                           : CDevWizard::errorText(f->error(index)))
              .simplified();
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details + QLatin1Char(')');
    if (session && session->reachedRestore() && device && device->isOperational())
        text = tr("The new system software is installed, but the configuration has not been "
                  "restored: %1")
                   .arg(text);
    const CConfigBackup backup = f->backup(index);
    if (backup.isValid() && backup.state == CConfigBackup::StatePending)
        text += QLatin1Char(' ')
            + tr("A copy of its configuration is kept in %1.").arg(backup.folder());
    return text;
}

void CPageUpgradeImpl::slotFleetFinished()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    const CFleetUpgrade *f = d->fleet.get();
    if (!wiz || !f)
        return;
    QList<CMyWizard::DeviceResult> results;
    int error = CNeroviaDev::ErrorNone;
    int step = 0;
    for (int i = 0; i < f->count(); ++i) {
        CMyWizard::DeviceResult result;
        const CNeroviaDev *device = f->device(i);
        result.antId = f->antId(i);
        result.name = device ? device->friendlyName() : QString();
        result.buildBefore = f->buildBefore(i);
        result.buildAfter = f->buildAfter(i);
        result.succeeded = fleetSucceeded(i);
        result.result = fleetResultText(i);
        results.append(result);
        // The wizard's result is the first failure: it decides the page that follows.
        if (!result.succeeded && error == CNeroviaDev::ErrorNone) {
            error = f->error(i) != CNeroviaDev::ErrorNone ? f->error(i) : CNeroviaDev::ErrorGeneral;
            step = f->failedStep(i);
        }
        // A second run starts from what this one learnt (the build, the bootloader).
        if (device)
            wiz->updateChosenDevice(i, *device);
    }
    wiz->setUpgradeResult(error, step);
    wiz->setDeviceResults(results);
    pageNext();
}

void CPageUpgradeImpl::askFleetAuthentication(int index, bool inSession)
{
    d->passwordQueue.append(qMakePair(index, inSession));
    const int generation = d->generation;
    QPointer<CPageUpgradeImpl> self(this);
    QTimer::singleShot(PasswordDelayMs, this, [self, generation] {
        if (self && self->d->generation == generation)
            self->askNextFleetPassword();
    });
}

// One dialog at a time: the next device asks when the one before has its answer.
void CPageUpgradeImpl::askNextFleetPassword()
{
    CMyWizard *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz || !d->fleet || d->askingPassword || d->passwordQueue.isEmpty())
        return;
    const QPair<int, bool> next = d->passwordQueue.takeFirst();
    const int index = next.first;
    const bool inSession = next.second;
    CNeroviaDev *dev = d->fleet->device(index);
    if (!dev)
        return;
    d->askingPassword = true;
    CDevAuthHandler *auth = WizardHelpers::beginAuthentication(wiz, dev);
    if (inSession)
        auth->setMessage(
            tr("The password has changed, please enter the new user name and password."));
    const int generation = d->generation;
    const auto answered = [this, index, inSession, generation](bool unlocked) {
        WizardHelpers::endAuthentication(wizard());
        d->askingPassword = false;
        if (generation != d->generation || !d->fleet)
            return;
        if (inSession && unlocked)
            d->fleet->retryStep(index);
        else if (inSession)
            d->fleet->failAuthentication(index);
        else if (unlocked)
            d->fleet->retryAccess(index);
        else
            d->fleet->giveUpAccess(index);
        askNextFleetPassword();
    };
    connect(auth, &CDevAuthHandler::authenticated, this, [answered] { answered(true); });
    connect(auth, &CDevAuthHandler::authenticationFailed, this, [answered] { answered(false); });
    connect(auth, &CDevAuthHandler::authenticationCanceled, this, [answered] { answered(false); });
    auth->start();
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
        // A non-empty putConfigText marks that setActive() replaced the label. With backup
        // disabled the replacement text stays, as nothing will be restored.
        if (dev && dev->isOperational() && d->session.isBackupEnabled()
            && !d->putConfigText.isEmpty()) {
            labelPutConfig->setText(d->putConfigText);
            labelGetConfig->setEnabled(true);
            d->putConfigText.clear();
        }
    } else if (step == CUpgradeSession::StepTransfer) {
        // Switches Cancel off for the installation that follows, even if a failed step had enabled
        // it.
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
    // The number is captured by value. If it was 3 when the session asked and the user leaves, it
    // becomes 4 and the timer does nothing.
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
    // The message and the connections are set before start(), so an early outcome is not missed.
    auth->setMessage(tr("The password has changed, please enter the new user name and password."));
    connect(auth, &CDevAuthHandler::authenticated, this, &CPageUpgradeImpl::slotAuthenticated);
    connect(auth, &CDevAuthHandler::authenticationFailed, this,
        &CPageUpgradeImpl::slotAuthenticationFailed);
    // Cancelling counts as a failure, so the session is not left waiting for an answer.
    connect(auth, &CDevAuthHandler::authenticationCanceled, this,
        &CPageUpgradeImpl::slotAuthenticationFailed);
    auth->start();
}

void CPageUpgradeImpl::slotAuthenticated()
{
    WizardHelpers::endAuthentication(wizard());
    // Cleared before the retry, because the retried step may ask for a login again.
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
    // Some steps have no row of their own; they leave the display unchanged.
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
    // The picture is not shown here: showArrow() made it visible when the step was entered.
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
        // Shown explicitly, since a step can fail while its picture is still hidden.
        rowPicture(row)->show();
        setRowState(row, tr("failed"));
    }
    // Done even for a step without a row, so that a failure does not leave the user with Cancel
    // locked.
    setEnabledCancel(true);
}
