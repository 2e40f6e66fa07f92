#include "pageupgradeimpl.h"

#include "bootloaderimage.h"
#include "configuration.h"
#include "devauthhandler.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPair>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

Q_LOGGING_CATEGORY(lcUpgrade, "nerovia.app.upgrade")

class CPageUpgradeImplPrivate
{
public:
    int currentStep = CPageUpgradeImpl::StepNone;
    int rowsDone = 0;
    int taskValue = 0;
    int taskTotal = 0;
    QString userIni;
    QString ispDef;
    CNeroviaDev::Error errorCode = CNeroviaDev::ErrorNone;
    QTimer tickTimer;
    bool firstRun = true;
    bool askingPassword = false;
    QString putConfigText;
    QString imageDir;
    QString savedPassword;
    QString savedUserId;
    QString factoryPassword;
    QString factoryUser;
    QList<QPair<QString, QString>> configFiles; // name, content
    qsizetype configFile = 0;
    QStringList languages;
    qsizetype language = 0;
    // Rows whose completion was counted on the total bar already.
    bool rowCounted[CPageUpgrade::RowCount] = {};
    // Delayed calls belong to one activation; a later one ignores them.
    int generation = 0;
    QList<int> stepsEntered;
};

namespace {

int rowOfStep(int step)
{
    switch (step) {
    case CPageUpgradeImpl::StepDetect:
        return CPageUpgrade::RowDiscover;
    case CPageUpgradeImpl::StepListConfigs:
    case CPageUpgradeImpl::StepBackupConfigs:
    case CPageUpgradeImpl::StepListLanguages:
    case CPageUpgradeImpl::StepBackupUserIni:
    case CPageUpgradeImpl::StepBackupIspDef:
        return CPageUpgrade::RowGetConfig;
    case CPageUpgradeImpl::StepStartUpgrade:
        return CPageUpgrade::RowWaitForBootLoader;
    case CPageUpgradeImpl::StepTransfer:
        return CPageUpgrade::RowTransferImage;
    case CPageUpgradeImpl::StepStartup:
        return CPageUpgrade::RowFlashImage;
    case CPageUpgradeImpl::StepGetInfo:
    case CPageUpgradeImpl::StepRestoreConfigs:
    case CPageUpgradeImpl::StepRestoreUserIni:
    case CPageUpgradeImpl::StepRestoreIspDef:
    case CPageUpgradeImpl::StepRestoreLanguages:
    case CPageUpgradeImpl::StepLoadConfig:
        return CPageUpgrade::RowPutConfig;
    default:
        return -1;
    }
}

void setWeight(QLabel *label, int weight)
{
    QFont font = label->font();
    font.setWeight(QFont::Weight(weight == 75 ? QFont::Bold : QFont::Normal));
    label->setFont(font);
}

// Names that come from the device become file names here: only a plain name will do.
bool isPlainFileName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

} // namespace

CPageUpgradeImpl::CPageUpgradeImpl(QWidget *parent, const char *name)
    : CPageUpgrade(parent, name)
    , d(new CPageUpgradeImplPrivate)
{
    d->tickTimer.setInterval(TickMs);
    connect(&d->tickTimer, &QTimer::timeout, this, &CPageUpgradeImpl::tickTimer_timeout);
}

CPageUpgradeImpl::~CPageUpgradeImpl() = default;

int CPageUpgradeImpl::currentStep() const
{
    return d->currentStep;
}

QList<int> CPageUpgradeImpl::stepsEntered() const
{
    return d->stepsEntered;
}

CNeroviaDev::Error CPageUpgradeImpl::errorCode() const
{
    return d->errorCode;
}

CNeroviaDev *CPageUpgradeImpl::device() const
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    return wiz ? &wiz->selectedDevice() : nullptr;
}

void CPageUpgradeImpl::later(int ms, void (CPageUpgradeImpl::*fn)())
{
    const int generation = d->generation;
    QPointer<CPageUpgradeImpl> self(this);
    QTimer::singleShot(ms, this, [self, generation, fn] {
        if (self && self->d->generation == generation)
            (self->*fn)();
    });
}

void CPageUpgradeImpl::setActive()
{
    ++d->generation;
    d->stepsEntered.clear();
    d->errorCode = CNeroviaDev::ErrorNone;
    d->rowsDone = 0;
    progressBar->setValue(0);
    d->taskValue = 0;
    progressBarDetail->setValue(0);
    for (bool &counted : d->rowCounted)
        counted = false;
    for (int row = 0; row < RowCount; ++row) {
        rowPicture(row)->hide();
        rowLabel(row)->setEnabled(true);
        setWeight(rowLabel(row), 50);
    }
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    wiz->setUpgradeResult(0, 0);
    if (WizardHelpers::hasProperty("GuiTest"))
        return;

    d->imageDir = QFileInfo(wiz->imageFile().fileName()).absolutePath();
    setEnabledNext(false);
    setEnabledBack(false);
    setEnabledCancel(false);

    CNeroviaDev *dev = device();
    connect(dev, &CNeroviaDev::fileTransferProgress, this,
        &CPageUpgradeImpl::slotDeviceFileTransferProgress, Qt::UniqueConnection);
    connect(dev, &CNeroviaDev::actionFinished, this, &CPageUpgradeImpl::slotDeviceActionFinished,
        Qt::UniqueConnection);
    connect(dev, &CNeroviaDev::actionFailed, this, &CPageUpgradeImpl::slotDeviceActionFailed,
        Qt::UniqueConnection);
    connect(dev, &CNeroviaDev::stateChanged, this, &CPageUpgradeImpl::slotDeviceStateChanged,
        Qt::UniqueConnection);

    d->savedPassword = dev->password();
    d->savedUserId = dev->userId();
    CApplication *app = CApplication::instance();
    d->factoryPassword = app
        ? app->configuration().stringValue(QStringLiteral("FactoryDevicePassword"), QString())
        : QString();
    d->factoryUser = app
        ? app->configuration().stringValue(QStringLiteral("FactoryDeviceUser"), QString())
        : QString();

    if (!d->firstRun) {
        labelGetConfig->setEnabled(false);
    } else if (!dev->isOperational() || WizardHelpers::hasProperty("noBackup")) {
        labelGetConfig->setEnabled(false);
        d->putConfigText = labelPutConfig->text();
        labelPutConfig->setText(tr("The operational mode is being initialized."));
    }

    d->userIni.clear();
    d->ispDef.clear();
    d->configFiles.clear();
    d->languages.clear();
    progressBar->setRange(0, RowCount);
    enterStep(StepDetect);
    d->tickTimer.start();
}

void CPageUpgradeImpl::killActive()
{
    ++d->generation;
    d->tickTimer.stop();
    d->currentStep = StepNone;
    if (CNeroviaDev *dev = device()) {
        dev->abort();
        disconnect(dev, nullptr, this, nullptr);
    }
}

void CPageUpgradeImpl::wizardCanceled() { }

void CPageUpgradeImpl::setTaskTotal(int total)
{
    d->taskTotal = qMax(total, 1);
    progressBarDetail->setRange(0, d->taskTotal);
    setTaskProgress(0);
}

void CPageUpgradeImpl::setTaskProgress(int value)
{
    d->taskValue = value;
    progressBarDetail->setValue(qMin(value, d->taskTotal));
}

void CPageUpgradeImpl::enterStep(int step)
{
    d->currentStep = step;
    d->stepsEntered.append(step);
    showArrow(step);
    CNeroviaDev *dev = device();
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!dev || !wiz)
        return;
    qCDebug(lcUpgrade, "step %d", step);

    // A call the device refuses would leave the step waiting for ever.
    auto expect = [this](bool accepted) {
        if (accepted)
            return;
        d->errorCode = CNeroviaDev::ErrorGeneral;
        completeCurState();
    };
    switch (step) {
    case StepDetect:
        setTaskTotal(20);
        expect(dev->detect(DetectTimeoutMs));
        break;
    case StepListConfigs:
        expect(dev->listConfigs(true));
        break;
    case StepBackupConfigs:
        if (d->configFiles.isEmpty())
            later(StepDelayMs, &CPageUpgradeImpl::completeCurState);
        else
            expect(dev->downloadFile(d->configFiles.at(d->configFile).first));
        break;
    case StepListLanguages:
        expect(dev->listLanguages());
        break;
    case StepBackupUserIni:
        expect(dev->downloadFile(QStringLiteral("user.ini")));
        break;
    case StepBackupIspDef:
        setTaskTotal(20);
        expect(dev->downloadFile(QStringLiteral("isp.def")));
        break;
    case StepStartUpgrade:
        d->firstRun = false;
        setTaskTotal(dev->bootLoaderWaitTime() / TickMs);
        // Without an image the device would wait in its bootloader for nothing.
        if (!wiz->imageFile().isOpen()) {
            d->errorCode = CNeroviaDev::ErrorImageFile;
            completeCurState();
        } else if (!dev->upgrade(wiz->imageFile().fileName())) {
            d->errorCode = CNeroviaDev::ErrorGeneral;
            completeCurState();
        }
        break;
    case StepTransfer:
        setTaskTotal(dev->transferTime() / TickMs);
        break;
    case StepStartup:
        setTaskTotal(dev->startupWaitTime() / TickMs);
        break;
    case StepGetInfo:
        if ((!d->savedUserId.isEmpty() || !d->savedPassword.isEmpty())
            && !d->configFiles.isEmpty()) {
            dev->setUserId(d->savedUserId);
            dev->setPassword(d->savedPassword);
        }
        expect(dev->getInfo());
        break;
    case StepRestoreConfigs:
        if (d->configFiles.isEmpty()) {
            later(StepDelayMs, &CPageUpgradeImpl::completeCurState);
        } else {
            d->configFile = 0;
            expect(dev->uploadFile(d->configFiles.first().first, d->configFiles.first().second));
        }
        break;
    case StepRestoreUserIni:
        if (d->userIni.isEmpty())
            later(StepDelayMs, &CPageUpgradeImpl::completeCurState);
        else
            expect(dev->uploadFile(QStringLiteral("user.ini"), d->userIni));
        break;
    case StepRestoreIspDef:
        setTaskTotal(80);
        if (d->ispDef.isEmpty())
            completeCurState();
        else
            expect(dev->uploadFile(QStringLiteral("isp.def"), d->ispDef));
        break;
    case StepRestoreLanguages:
        if (d->languages.isEmpty()) {
            later(StepDelayMs, &CPageUpgradeImpl::completeCurState);
        } else {
            d->language = 0;
            if (!uploadLanguage(d->languages.first()))
                later(StepDelayMs, &CPageUpgradeImpl::completeCurState);
        }
        break;
    case StepLoadConfig:
        if (!d->userIni.isEmpty() || !d->configFiles.isEmpty())
            expect(dev->loadConfig());
        else
            later(StepDelayMs, &CPageUpgradeImpl::completeCurState);
        break;
    case StepDone:
        later(StepDelayMs, &CPageUpgradeImpl::gotoNextState);
        break;
    default:
        break;
    }
}

void CPageUpgradeImpl::completeCurState()
{
    if (d->currentStep == StepNone)
        return;
    if (d->errorCode != CNeroviaDev::ErrorNone) {
        showFailed(d->currentStep);
        later(StepDelayMs, &CPageUpgradeImpl::gotoNextState);
        return;
    }
    CNeroviaDev *dev = device();
    if (!dev)
        return;
    switch (d->currentStep) {
    case StepDetect:
        if (dev->isOperational() && !WizardHelpers::hasProperty("noBackup")
            && !d->putConfigText.isEmpty()) {
            labelPutConfig->setText(d->putConfigText);
            labelGetConfig->setEnabled(true);
            d->putConfigText.clear();
        }
        setTaskProgress(d->taskTotal);
        gotoNextState();
        break;
    case StepListConfigs:
    case StepListLanguages:
        setTaskProgress(10);
        gotoNextState();
        break;
    case StepBackupConfigs:
        ++d->configFile;
        if (d->configFile < d->configFiles.size()) {
            if (!dev->downloadFile(d->configFiles.at(d->configFile).first)) {
                d->errorCode = CNeroviaDev::ErrorGeneral;
                completeCurState();
            }
            return;
        }
        setTaskProgress(d->taskTotal);
        gotoNextState();
        break;
    case StepBackupUserIni:
    case StepStartUpgrade:
        setTaskProgress(d->taskTotal);
        gotoNextState();
        break;
    case StepBackupIspDef:
        setTaskProgress(5);
        if (d->ispDef.isEmpty())
            later(StepDelayMs, &CPageUpgradeImpl::gotoNextState);
        else
            gotoNextState();
        break;
    case StepTransfer:
        setEnabledCancel(false);
        setTaskProgress(d->taskTotal);
        gotoNextState();
        break;
    case StepStartup:
        setTaskProgress(d->taskTotal);
        // The new software starts with its factory settings.
        if (!d->factoryPassword.isEmpty() || !d->factoryUser.isEmpty()) {
            dev->setPassword(d->factoryPassword);
            dev->setUserId(d->factoryUser);
        }
        gotoNextState();
        break;
    case StepGetInfo:
        setTaskProgress(d->taskTotal);
        later(StepDelayMs, &CPageUpgradeImpl::gotoNextState);
        break;
    case StepRestoreConfigs:
        ++d->configFile;
        if (d->configFile < d->configFiles.size()) {
            const auto &file = d->configFiles.at(d->configFile);
            if (!dev->uploadFile(file.first, file.second)) {
                d->errorCode = CNeroviaDev::ErrorGeneral;
                completeCurState();
            }
            return;
        }
        setTaskProgress(53);
        gotoNextState();
        break;
    case StepRestoreUserIni:
        setTaskProgress(39);
        gotoNextState();
        break;
    case StepRestoreIspDef:
        setTaskProgress(13);
        gotoNextState();
        break;
    case StepRestoreLanguages:
        ++d->language;
        if (d->language < d->languages.size()) {
            if (!uploadLanguage(d->languages.at(d->language)))
                later(LanguageRetryMs, &CPageUpgradeImpl::completeCurState);
            return;
        }
        setTaskProgress(26);
        gotoNextState();
        break;
    case StepLoadConfig:
        setTaskProgress(66);
        gotoNextState();
        break;
    default:
        break;
    }
}

void CPageUpgradeImpl::gotoNextState()
{
    if (d->currentStep == StepNone)
        return;
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    CNeroviaDev *dev = device();
    if (!wiz || !dev)
        return;
    if (d->errorCode != CNeroviaDev::ErrorNone) {
        wiz->setUpgradeResult(d->errorCode, d->currentStep);
        d->currentStep = StepNone;
        d->tickTimer.stop();
        pageNext();
        return;
    }
    const int step = d->currentStep;
    showDone(step);
    const bool oldDevice = dev->tpVersionNumber() < 12;
    int next = StepNone;
    switch (step) {
    case StepDetect:
        next = dev->isOperational() && d->firstRun && !WizardHelpers::hasProperty("noBackup")
            ? StepBackupIspDef
            : StepStartUpgrade;
        break;
    case StepBackupIspDef:
        next = oldDevice ? StepBackupUserIni : StepListLanguages;
        break;
    case StepBackupUserIni:
        next = StepStartUpgrade;
        break;
    case StepListLanguages:
        next = StepListConfigs;
        break;
    case StepListConfigs:
        next = StepBackupConfigs;
        break;
    case StepBackupConfigs:
        next = StepStartUpgrade;
        break;
    case StepStartUpgrade:
        next = StepTransfer;
        break;
    case StepTransfer:
        next = StepStartup;
        break;
    case StepStartup:
        next = StepRestoreIspDef;
        break;
    case StepRestoreIspDef:
        next = oldDevice ? StepRestoreUserIni : StepRestoreLanguages;
        break;
    case StepRestoreUserIni:
        next = StepLoadConfig;
        break;
    case StepRestoreLanguages:
        next = StepRestoreConfigs;
        break;
    case StepRestoreConfigs:
        next = StepLoadConfig;
        break;
    case StepLoadConfig:
        next = StepGetInfo;
        break;
    case StepGetInfo:
        next = StepDone;
        break;
    case StepDone:
        d->currentStep = StepNone;
        d->tickTimer.stop();
        pageNext();
        return;
    default:
        return;
    }
    enterStep(next);
}

void CPageUpgradeImpl::slotDeviceActionFinished(
    CNeroviaDev::Action action, const QString &result, const QByteArray &data)
{
    Q_UNUSED(data)
    if (d->currentStep == StepNone)
        return;
    switch (action) {
    case CNeroviaDev::ActionAuthenticate:
        return; // the password dialog handles it
    case CNeroviaDev::ActionDownloadFile:
        if (d->currentStep == StepBackupUserIni) {
            d->userIni = result;
            if (WizardHelpers::hasProperty("expertMode"))
                writeBackup(QStringLiteral("backup_user.ini"), result);
        } else if (d->currentStep == StepBackupIspDef) {
            d->ispDef = result;
            if (WizardHelpers::hasProperty("expertMode"))
                writeBackup(QStringLiteral("backup_isp.def"), result);
        } else if (d->currentStep == StepBackupConfigs && d->configFile < d->configFiles.size()) {
            d->configFiles[d->configFile].second = result;
            if (WizardHelpers::hasProperty("expertMode"))
                writeBackup(
                    QStringLiteral("backup_") + d->configFiles.at(d->configFile).first, result);
        }
        break;
    case CNeroviaDev::ActionListConfigs: {
        QDomDocument doc;
        d->configFiles.clear();
        if (doc.setContent(result)) {
            const QDomNodeList files = doc.elementsByTagName(QStringLiteral("file"));
            for (int i = 0; i < files.count(); ++i) {
                const QString name = files.at(i).toElement().text().trimmed();
                if (!name.isEmpty())
                    d->configFiles.append(qMakePair(name, QString()));
            }
        }
        d->configFile = 0;
        break;
    }
    case CNeroviaDev::ActionListLanguages: {
        QDomDocument doc;
        d->languages.clear();
        if (doc.setContent(result)) {
            const QDomNodeList codes = doc.elementsByTagName(QStringLiteral("language"));
            for (int i = 0; i < codes.count(); ++i) {
                const QString code = codes.at(i).toElement().text().trimmed();
                if (!code.isEmpty() && code != QLatin1String("en"))
                    d->languages.append(code);
            }
        }
        d->language = 0;
        break;
    }
    default:
        break;
    }
    completeCurState();
}

void CPageUpgradeImpl::slotDeviceActionFailed(
    CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details)
{
    if (d->currentStep == StepNone)
        return;
    qCInfo(lcUpgrade, "step %d: action %d failed with error %d", d->currentStep, int(action),
        int(error));
    Q_UNUSED(details)
    if (d->currentStep < StepGetInfo || error != CNeroviaDev::ErrorAuthentication) {
        d->errorCode = error;
        // A file the device does not have, or no language list, is no reason to stop.
        if ((action == CNeroviaDev::ActionDownloadFile && error == CNeroviaDev::ErrorConfigFile)
            || action == CNeroviaDev::ActionListLanguages)
            d->errorCode = CNeroviaDev::ErrorNone;
        completeCurState();
        return;
    }
    // The restored configuration changed the password.
    if (!d->askingPassword) {
        d->tickTimer.stop();
        later(PasswordDelayMs, &CPageUpgradeImpl::askAuthentication);
    }
}

void CPageUpgradeImpl::slotDeviceActionProgress(CNeroviaDev::Action action, int done, int total)
{
    Q_UNUSED(action)
    Q_UNUSED(done)
    Q_UNUSED(total)
}

void CPageUpgradeImpl::slotDeviceFileTransferProgress(CNeroviaDev::State state, int done, int total)
{
    if (state != CNeroviaDev::StateTransferring || total <= 0)
        return;
    CNeroviaDev *dev = device();
    if (!dev)
        return;
    setTaskProgress(int(dev->transferTime() * (double(done) / total) * 0.002));
}

void CPageUpgradeImpl::slotDeviceStateChanged(CNeroviaDev::State state)
{
    if ((state == CNeroviaDev::StateTransferring && d->currentStep == StepStartUpgrade)
        || (state == CNeroviaDev::StateStartingUp && d->currentStep == StepTransfer))
        completeCurState();
}

void CPageUpgradeImpl::askAuthentication()
{
    CMyWizard *wiz = qobject_cast<CMyWizard *>(wizard());
    CNeroviaDev *dev = device();
    if (!wiz || !dev)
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
    if (d->currentStep == StepNone)
        return;
    d->tickTimer.start();
    enterStep(d->currentStep);
}

void CPageUpgradeImpl::slotAuthenticationFailed()
{
    WizardHelpers::endAuthentication(wizard());
    d->askingPassword = false;
    if (d->currentStep == StepNone)
        return;
    d->errorCode = CNeroviaDev::ErrorAuthentication;
    gotoNextState();
}

void CPageUpgradeImpl::tickTimer_timeout()
{
    if (d->currentStep != StepTransfer && d->taskValue < d->taskTotal)
        setTaskProgress(d->taskValue + 1);
}

void CPageUpgradeImpl::showArrow(int step)
{
    const int row = rowOfStep(step);
    if (row < 0)
        return;
    rowPicture(row)->setPixmap(CMyWizard::picture(QStringLiteral("arrow.png")));
    rowPicture(row)->show();
    setWeight(rowLabel(row), 75);
}

void CPageUpgradeImpl::showDone(int step)
{
    switch (step) {
    case StepDetect:
    case StepBackupConfigs:
    case StepBackupUserIni:
    case StepBackupIspDef:
    case StepStartUpgrade:
    case StepTransfer:
    case StepStartup:
    case StepGetInfo:
        break;
    default:
        return;
    }
    const int row = rowOfStep(step);
    rowPicture(row)->setPixmap(CMyWizard::picture(QStringLiteral("done.png")));
    setWeight(rowLabel(row), 50);
    setTaskProgress(d->taskTotal);
    // The backup row is marked done after each of its parts; it counts once on the total.
    if (!d->rowCounted[row]) {
        d->rowCounted[row] = true;
        ++d->rowsDone;
        progressBar->setValue(d->rowsDone);
    }
}

void CPageUpgradeImpl::showFailed(int step)
{
    const int row = rowOfStep(step);
    if (row >= 0) {
        rowPicture(row)->setPixmap(CMyWizard::picture(QStringLiteral("failed.png")));
        rowPicture(row)->show();
    }
    setTaskProgress(d->taskTotal);
    setEnabledCancel(true);
}

void CPageUpgradeImpl::writeBackup(const QString &name, const QString &text)
{
    if (!isPlainFileName(name)) {
        qCWarning(lcUpgrade, "backup of a file with an unusable name skipped");
        return;
    }
    QFile file(d->imageDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream << text;
}

QString CPageUpgradeImpl::languageFileName(
    const QString &board, const QString &version, const QString &code)
{
    if (board.size() < 6 || version.size() < 7)
        return QString();
    static const QRegularExpression plainCode(QStringLiteral("^[A-Za-z0-9_\\-]+$"));
    if (!plainCode.match(code).hasMatch())
        return QString();
    QString digits;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        const int n = part.toInt();
        digits += QLatin1Char(char(n < 10 ? '0' + n : 'A' + qMin(n - 10, 25)));
    }
    return QStringLiteral("%1%2%3%4.lng")
        .arg(board.at(0))
        .arg(board.at(5))
        .arg(digits.left(4))
        .arg(code)
        .toLower();
}

bool CPageUpgradeImpl::uploadLanguage(const QString &code)
{
    CNeroviaDev *dev = device();
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!dev || !wiz)
        return false;
    const QString name = languageFileName(dev->boardName(), wiz->imageFile().version(), code);
    if (name.isEmpty())
        return false;
    QFile file(d->imageDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return dev->uploadFile(name, file.readAll());
}
