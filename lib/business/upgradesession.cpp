/*
 * Drives one device through a chain of steps that back up its configuration, upgrade it and put
 * the configuration back. Entering a step makes at most one kind of device call; the answer
 * arrives as a device signal, completes the step, and the next one is worked out from facts read
 * anew. All state sits in the private object, where a current step of StepNone means no run and
 * makes late signals harmless. Errors are stored first, then travel the same completion path to
 * the single end of the run. Pauses are delayed calls tied to a run number, so ending a run
 * cancels them.
 */
#include "upgradesession.h"

#include "bootloaderimage.h"
#include "businesslog_p.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

namespace {

using S = CUpgradeSession;

// One row per step, in step order. The task bar's total is set on entry; doneValue is what it
// shows once the step is complete.
const S::StepInfo steps[] = {
    {S::StepNone, S::RowNone, S::TotalKept, 0, -1, false, false},
    {S::StepDetect, S::RowDiscover, S::TotalFixed, 20, -1, true, false},
    {S::StepListConfigs, S::RowGetConfig, S::TotalKept, 0, 10, false, false},
    {S::StepBackupConfigs, S::RowGetConfig, S::TotalKept, 0, -1, true, false},
    {S::StepListLanguages, S::RowGetConfig, S::TotalKept, 0, 10, false, false},
    {S::StepBackupUserIni, S::RowGetConfig, S::TotalKept, 0, -1, true, false},
    {S::StepBackupIspDef, S::RowGetConfig, S::TotalFixed, 20, 5, true, false},
    {S::StepStartUpgrade, S::RowWaitForBootLoader, S::TotalBootLoaderWait, 0, -1, true, false},
    {S::StepTransfer, S::RowTransferImage, S::TotalTransfer, 0, -1, true, false},
    {S::StepStartup, S::RowFlashImage, S::TotalStartup, 0, -1, true, false},
    {S::StepGetInfo, S::RowPutConfig, S::TotalKept, 0, -1, true, true},
    {S::StepRestoreConfigs, S::RowPutConfig, S::TotalKept, 0, 53, false, false},
    {S::StepRestoreUserIni, S::RowPutConfig, S::TotalKept, 0, 39, false, false},
    {S::StepRestoreIspDef, S::RowPutConfig, S::TotalFixed, 80, 13, false, false},
    {S::StepRestoreLanguages, S::RowPutConfig, S::TotalKept, 0, 26, false, false},
    {S::StepLoadConfig, S::RowPutConfig, S::TotalKept, 0, 66, false, false},
    {S::StepDone, S::RowNone, S::TotalKept, 0, -1, false, false},
};

// Names that come from the device become file names here: only a plain name will do.
bool isPlainFileName(const QString &name)
{
    // The first character can be neither a dot nor a dash, and a slash fits nowhere: "a/b" and
    // ".x" are refused. "x..y" passes this pattern and is turned down by the second test.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\-]*$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

} // namespace

// Holds the state and the logic of a run; the public class mostly checks preconditions and
// forwards here. The lambdas given to the device and to timers capture this object but use q as
// context, so they end with q.
class CUpgradeSessionPrivate
{
public:
    explicit CUpgradeSessionPrivate(CUpgradeSession *q)
        : q(q)
    { }

    CUpgradeSession::Facts facts() const;
    void enterStep(CUpgradeSession::Step step);
    void completeStep();
    void goOn();
    void finish();
    void setTaskTotal(int total);
    void setTaskValue(int value);
    void fail(CNeroviaDev::Error error);
    // Refused calls would leave the step waiting for ever.
    void expect(bool accepted);
    bool uploadLanguage(const QString &code);
    void writeCopy(const QString &name, const QString &text);
    void later(int ms, void (CUpgradeSessionPrivate::*fn)());
    void connectDevice();
    void begin(bool restore, bool backupAlone);
    bool saveBackup(bool evenEmpty = false);
    void loadBackup(const CConfigBackup &backup);

    void onActionFinished(CNeroviaDev::Action action, const QString &result);
    void onActionFailed(CNeroviaDev::Action action, CNeroviaDev::Error error);
    void onStateChanged(CNeroviaDev::State state);
    void onTransferProgress(CNeroviaDev::State state, int done, int total);
    void onTick();

    CUpgradeSession *const q;
    // Turns null by itself when the device is deleted, which is why the methods test it again
    // after signals and delays.
    QPointer<CNeroviaDev> device;
    // Not owned and not cleared when the image is deleted, so it has to stay valid while a run can
    // reach it.
    CBootLoaderImage *image = nullptr;
    bool backup = true;
    QString copyFolder;
    QString factoryUser;
    QString factoryPassword;
    QString backupRoot;
    bool restoreOnly = false;
    bool backupOnly = false;
    // Valid only after saveBackup() wrote to disk or loadBackup() was given one; finish() updates
    // the manifest on that condition.
    CConfigBackup diskBackup;
    QString errorDetails;

    // StepNone doubles as "not running": isRunning() tests nothing else.
    CUpgradeSession::Step currentStep = CUpgradeSession::StepNone;
    CNeroviaDev::Error errorCode = CNeroviaDev::ErrorNone;
    // Kept as set, even above taskTotal; the signal and the public getter clamp it.
    int taskValue = 0;
    int taskTotal = 1;
    // Turns false at StepStartUpgrade and is not reset by begin(), so it spans all runs of the
    // session.
    bool firstRun = true;
    // Whether this run reads the configuration, decided once the device was detected.
    bool backupThisRun = false;
    // Set while the run stands still after a refused password; only then do retryStep() and
    // failAuthentication() act.
    bool waitingForPassword = false;
    // The device's credentials as begin() found them, before StepStartup may switch to the factory
    // ones.
    QString savedUserId;
    QString savedPassword;
    QString userIni;
    QString ispDef;
    QList<QPair<QString, QString>> configFiles; // name, content
    // Index into configFiles, shared by the backup and the restore loop; completeStep() advances
    // it.
    qsizetype configFile = 0;
    QStringList languages;
    qsizetype language = 0;
    // In order of entry, with a retried step listed again. It outlives the run until the next
    // begin(), as reachedRestore() needs it.
    QList<int> stepsEntered;
    QTimer tickTimer;
    int stepDelayMs = CUpgradeSession::StepDelayMs;
    // Delayed calls belong to one run; a later run ignores them.
    int generation = 0;
};

// Takes a fresh snapshot on every call, since lists fill up and the device's mode changes during a
// run. Without a device the version is 0, which nextStep() treats as an old device.
CUpgradeSession::Facts CUpgradeSessionPrivate::facts() const
{
    CUpgradeSession::Facts f;
    f.operational = device && device->isOperational();
    f.firstRun = firstRun;
    f.backup = backup;
    f.restoreOnly = restoreOnly;
    f.backupOnly = backupOnly;
    f.tpVersion = device ? device->tpVersionNumber() : 0;
    f.configFiles = int(configFiles.size());
    f.languages = int(languages.size());
    f.userIni = !userIni.isEmpty();
    f.ispDef = !ispDef.isEmpty();
    return f;
}

// Runs fn after ms unless the run has ended by then. The run number is copied now and compared
// when the timer fires: a call planned in run 3 does nothing once abort(), finish() or begin() has
// raised the number to 4.
void CUpgradeSessionPrivate::later(int ms, void (CUpgradeSessionPrivate::*fn)())
{
    const int gen = generation;
    QTimer::singleShot(ms, q, [this, gen, fn] {
        if (generation == gen)
            (this->*fn)();
    });
}

// Starts a new bar at 0. The lower limit of 1 keeps the total usable for a division when a device
// time is shorter than one tick: 300 / 500 gives 0 and becomes 1.
void CUpgradeSessionPrivate::setTaskTotal(int total)
{
    taskTotal = qMax(total, 1);
    Q_EMIT q->taskTotalChanged(taskTotal);
    setTaskValue(0);
}

void CUpgradeSessionPrivate::setTaskValue(int value)
{
    taskValue = value;
    Q_EMIT q->taskValueChanged(qMin(value, taskTotal));
}

// Stores the error before completing the step, because completeStep() looks at errorCode first and
// then takes its failure branch. The run therefore ends a moment later through goOn(), not inside
// this call.
void CUpgradeSessionPrivate::fail(CNeroviaDev::Error error)
{
    errorCode = error;
    completeStep();
}

void CUpgradeSessionPrivate::expect(bool accepted)
{
    if (!accepted)
        fail(CNeroviaDev::ErrorGeneral);
}

// Announces the step, sets up the bar, then skips the step or makes its device call. The bar comes
// first, because a skipped step may complete at once and sets its value against that total.
void CUpgradeSessionPrivate::enterStep(CUpgradeSession::Step step)
{
    using S = CUpgradeSession;
    currentStep = step;
    stepsEntered.append(step);
    qCDebug(lcUpgradeSession, "step %d", int(step));
    Q_EMIT q->stepEntered(step);
    // A receiver of stepEntered() may have aborted the run or deleted the device.
    if (currentStep != step || !device)
        return;

    const S::StepInfo &info = S::stepInfo(step);
    switch (info.totalFrom) {
    case S::TotalKept:
        break;
    case S::TotalFixed:
        setTaskTotal(info.total);
        break;
    case S::TotalBootLoaderWait:
        // Waits become ticks of the timer: 10000 ms / 500 ms gives a total of 20, which onTick()
        // fills in ten seconds.
        setTaskTotal(device->bootLoaderWaitTime() / S::TickMs);
        break;
    case S::TotalTransfer:
        setTaskTotal(device->transferTime() / S::TickMs);
        break;
    case S::TotalStartup:
        setTaskTotal(device->startupWaitTime() / S::TickMs);
        break;
    }

    // A backup alone is saved at the end, empty or not.
    if (step == S::StepDone && backupOnly && !saveBackup(true)) {
        fail(CNeroviaDev::ErrorConfigFile);
        return;
    }
    // A skipped step still goes through completeStep(), so its bar value and its loop counter are
    // handled as usual. StepDone bypasses it: goOn() finds no next step after it and calls
    // finish().
    switch (S::entry(step, facts())) {
    case S::EntrySkip:
        if (step == S::StepDone)
            later(stepDelayMs, &CUpgradeSessionPrivate::goOn);
        else
            later(stepDelayMs, &CUpgradeSessionPrivate::completeStep);
        return;
    case S::EntrySkipNow:
        // Runs the next enterStep() inside this one, so nothing may follow here that relies on
        // currentStep.
        completeStep();
        return;
    case S::EntryCall:
        break;
    }

    switch (step) {
    case S::StepDetect:
        expect(device->detect(S::DetectTimeoutMs));
        break;
    case S::StepListConfigs:
        expect(device->listConfigs(true));
        break;
    case S::StepBackupConfigs:
        // Asks for the first file only; completeStep() requests the others one by one. entry() has
        // made sure the list is not empty.
        expect(device->downloadFile(configFiles.at(configFile).first));
        break;
    case S::StepListLanguages:
        expect(device->listLanguages());
        break;
    case S::StepBackupUserIni:
        expect(device->downloadFile(QStringLiteral("user.ini")));
        break;
    case S::StepBackupIspDef:
        expect(device->downloadFile(QStringLiteral("isp.def")));
        break;
    case S::StepStartUpgrade:
        // Nothing leaves operational mode before the configuration is safe on disk.
        if (backupThisRun && !saveBackup()) {
            fail(CNeroviaDev::ErrorConfigFile);
            break;
        }
        // Changed only after the save went through: a failed save leaves it true, and the next
        // start() reads the configuration again.
        firstRun = false;
        // Without an image the device would wait in its bootloader for nothing.
        if (!image || !image->isOpen())
            fail(CNeroviaDev::ErrorImageFile);
        else
            expect(device->upgrade(image->fileName()));
        break;
    case S::StepTransfer:
    case S::StepStartup:
        break; // the device's state and the upgrade's end move these on
    case S::StepGetInfo:
        if ((!savedUserId.isEmpty() || !savedPassword.isEmpty()) && !configFiles.isEmpty()) {
            device->setUserId(savedUserId);
            device->setPassword(savedPassword);
        }
        expect(device->getInfo());
        break;
    case S::StepRestoreConfigs:
        // The index still stands past the end from the backup loop. Resetting it here also makes a
        // retry after a password request upload from the first file again.
        configFile = 0;
        expect(device->uploadFile(configFiles.first().first, configFiles.first().second));
        break;
    case S::StepRestoreUserIni:
        expect(device->uploadFile(QStringLiteral("user.ini"), userIni));
        break;
    case S::StepRestoreIspDef:
        expect(device->uploadFile(QStringLiteral("isp.def"), ispDef));
        break;
    case S::StepRestoreLanguages:
        language = 0;
        // A language that cannot be sent is no error. The delayed completeStep() advances the
        // index and tries the next one.
        if (!uploadLanguage(languages.first()))
            later(stepDelayMs, &CUpgradeSessionPrivate::completeStep);
        break;
    case S::StepLoadConfig:
        expect(device->loadConfig());
        break;
    default:
        break;
    }
}

// Ends the current step, or moves its loop on by one file or language, in which case it returns
// early and the step stays current. Reached from device answers, skipped steps and fail(). With an
// error set it fills the bar, emits stepFailed() and leaves the end of the run to goOn() after the
// pause.
void CUpgradeSessionPrivate::completeStep()
{
    using S = CUpgradeSession;
    if (currentStep == S::StepNone || !device)
        return;
    const S::StepInfo &info = S::stepInfo(currentStep);
    if (errorCode != CNeroviaDev::ErrorNone) {
        setTaskValue(taskTotal);
        Q_EMIT q->stepFailed(currentStep);
        later(stepDelayMs, &CUpgradeSessionPrivate::goOn);
        return;
    }
    switch (currentStep) {
    case S::StepDetect:
        // A normal run backs up only in operational mode and only before the session's first
        // upgrade. A backup alone ignores both the backup switch and firstRun.
        backupThisRun = device->isOperational() && backup && firstRun && !restoreOnly;
        if (backupOnly)
            backupThisRun = device->isOperational();
        // These two runs have nothing to do in the bootloader. fail() calls this method again, now
        // with errorCode set, so the return must follow.
        if ((restoreOnly || backupOnly) && !device->isOperational()) {
            errorDetails = QStringLiteral("The device runs its bootloader: its configuration "
                                          "can be restored once it runs its system software.");
            fail(CNeroviaDev::ErrorGeneral);
            return;
        }
        break;
    case S::StepBackupConfigs:
        // Three files give the indexes 0, 1, 2: the counter reaches 1 and 2 and requests again,
        // then 3 ends the loop. A step skipped for an empty list counts to 1, which is not below
        // 0, and falls through as well.
        if (++configFile < configFiles.size()) {
            expect(device->downloadFile(configFiles.at(configFile).first));
            return;
        }
        break;
    case S::StepStartup:
        // The new software starts with its factory settings.
        if (!factoryPassword.isEmpty() || !factoryUser.isEmpty()) {
            // Set before the restore steps, which are the first to talk to the restarted device.
            device->setPassword(factoryPassword);
            device->setUserId(factoryUser);
        }
        break;
    case S::StepRestoreConfigs:
        if (++configFile < configFiles.size()) {
            const auto &file = configFiles.at(configFile);
            expect(device->uploadFile(file.first, file.second));
            return;
        }
        break;
    case S::StepRestoreLanguages:
        if (++language < languages.size()) {
            // The short delay returns to the event loop between missing files instead of recursing
            // through the list.
            if (!uploadLanguage(languages.at(language)))
                later(S::LanguageRetryMs, &CUpgradeSessionPrivate::completeStep);
            return;
        }
        break;
    default:
        break;
    }
    // The restore steps share one bar of 80: for a newer device it stands at 13 after isp.def, 26
    // after the languages, 53 after the configuration files, 66 after loading and 80 after the
    // final query.
    setTaskValue(info.doneValue < 0 ? taskTotal : info.doneValue);
    // Without isp.def there is nothing to wait for; the pause keeps the row readable.
    if (info.pauseAfter || (currentStep == S::StepBackupIspDef && ispDef.isEmpty()))
        later(stepDelayMs, &CUpgradeSessionPrivate::goOn);
    else
        goOn();
}

// Leaves a completed step: a stored error ends the run, otherwise the row is marked done where the
// table says so and the next step is entered. It may run straight from completeStep() or later
// from a timer.
void CUpgradeSessionPrivate::goOn()
{
    using S = CUpgradeSession;
    if (currentStep == S::StepNone)
        return;
    if (errorCode != CNeroviaDev::ErrorNone) {
        finish();
        return;
    }
    const S::Step step = currentStep;
    if (S::stepInfo(step).marksRowDone) {
        setTaskValue(taskTotal);
        Q_EMIT q->stepDone(step);
        if (currentStep != step)
            return; // the receiver aborted the run
    }
    const S::Step next = S::nextStep(step, facts());
    if (next == S::StepNone) {
        finish();
        return;
    }
    enterStep(next);
}

// Closes a run, good or bad, and emits finished() exactly here. The step is noted first because
// currentStep is reset below; on success StepNone is reported.
void CUpgradeSessionPrivate::finish()
{
    using S = CUpgradeSession;
    const CNeroviaDev::Error error = errorCode;
    const int step = error == CNeroviaDev::ErrorNone ? int(S::StepNone) : int(currentStep);
    // The manifest says restored only once the device took the configuration back.
    if (diskBackup.isValid() && error == CNeroviaDev::ErrorNone && !backupOnly) {
        // After an upgrade the new build is noted; a plain restore installs nothing, so its record
        // of the build stays.
        if (device && !restoreOnly)
            diskBackup.buildAfter = device->build(false);
        diskBackup.state = CConfigBackup::StateRestored;
        if (!diskBackup.update())
            qCWarning(
                lcUpgradeSession, "backup state not saved: %s", qPrintable(diskBackup.errorText()));
    } else if (diskBackup.isValid() && device && step > S::StepStartup && !restoreOnly
        && !backupOnly) {
        // A failure after StepStartup comes once the new software runs: the build is recorded, but
        // the state is not set to restored.
        diskBackup.buildAfter = device->build(false);
        diskBackup.update();
    }
    // Reset before the signal, so that a receiver of finished() sees no run and can start another
    // one at once.
    currentStep = S::StepNone;
    ++generation;
    tickTimer.stop();
    Q_EMIT q->finished(error, step);
}

// Stores the answer according to the action, then completes the current step. Every action but
// authentication ends in completeStep(), so the end of the upgrade call also completes
// StepStartup.
void CUpgradeSessionPrivate::onActionFinished(CNeroviaDev::Action action, const QString &result)
{
    using S = CUpgradeSession;
    // The device stays connected after finish(), so answers to calls made outside a run arrive
    // here too.
    if (currentStep == S::StepNone)
        return;
    switch (action) {
    case CNeroviaDev::ActionAuthenticate:
        return; // whoever asked for the password handles it
    case CNeroviaDev::ActionDownloadFile:
        if (currentStep == S::StepBackupUserIni) {
            userIni = result;
            // This copy is only an extra for the user; the restore works from the text in memory.
            writeCopy(QStringLiteral("backup_user.ini"), result);
        } else if (currentStep == S::StepBackupIspDef) {
            ispDef = result;
            writeCopy(QStringLiteral("backup_isp.def"), result);
        } else if (currentStep == S::StepBackupConfigs && configFile < configFiles.size()) {
            configFiles[configFile].second = result;
            writeCopy(QStringLiteral("backup_") + configFiles.at(configFile).first, result);
        }
        break;
    case CNeroviaDev::ActionListConfigs: {
        QDomDocument doc;
        configFiles.clear();
        // A reply that is not valid XML leaves the list empty, and entry() then skips the steps
        // that work on it. Contents stay empty until each file is downloaded.
        if (doc.setContent(result)) {
            const QDomNodeList files = doc.elementsByTagName(QStringLiteral("file"));
            for (int i = 0; i < files.count(); ++i) {
                const QString name = files.at(i).toElement().text().trimmed();
                if (!name.isEmpty())
                    configFiles.append(qMakePair(name, QString()));
            }
        }
        configFile = 0;
        break;
    }
    case CNeroviaDev::ActionListLanguages: {
        QDomDocument doc;
        languages.clear();
        if (doc.setContent(result)) {
            const QDomNodeList codes = doc.elementsByTagName(QStringLiteral("language"));
            for (int i = 0; i < codes.count(); ++i) {
                const QString code = codes.at(i).toElement().text().trimmed();
                // English is left out of the list, so it is never uploaded on restore.
                if (!code.isEmpty() && code != QLatin1String("en"))
                    languages.append(code);
            }
        }
        language = 0;
        break;
    }
    default:
        break;
    }
    completeStep();
}

// Sorts failures into three kinds: those that are ignored, those that end the run, and a refused
// password during the restore, which makes the run wait for the user.
void CUpgradeSessionPrivate::onActionFailed(CNeroviaDev::Action action, CNeroviaDev::Error error)
{
    using S = CUpgradeSession;
    if (currentStep == S::StepNone)
        return;
    qCInfo(lcUpgradeSession, "step %d: action %d failed with error %d", int(currentStep),
        int(action), int(error));
    // Compares enum values, not running order: StepGetInfo and the restore steps have numbers from
    // 10 up, while all steps up to StepStartup lie below. Moving a step in the enum changes which
    // ones may ask for a password.
    if (currentStep < S::StepGetInfo || error != CNeroviaDev::ErrorAuthentication) {
        errorCode = error;
        // A file the device does not have, or no language list, is no reason to stop.
        if ((action == CNeroviaDev::ActionDownloadFile && error == CNeroviaDev::ErrorConfigFile)
            || action == CNeroviaDev::ActionListLanguages)
            errorCode = CNeroviaDev::ErrorNone;
        completeStep();
        return;
    }
    // The restored configuration changed the password.
    if (!waitingForPassword) {
        // Further refusals are swallowed until someone reacts, so one request reaches the user.
        // The stopped timer keeps the bar still meanwhile.
        waitingForPassword = true;
        tickTimer.stop();
        Q_EMIT q->authenticationRequired();
    }
}

// Each state counts only in the one step that waits for it, so a repeated state signal cannot
// complete a later step.
void CUpgradeSessionPrivate::onStateChanged(CNeroviaDev::State state)
{
    using S = CUpgradeSession;
    if ((state == CNeroviaDev::StateTransferring && currentStep == S::StepStartUpgrade)
        || (state == CNeroviaDev::StateStartingUp && currentStep == S::StepTransfer))
        completeStep();
}

// Turns bytes into ticks: with 60000 ms of transfer time and half of the bytes sent, 60000 * 0.5 *
// 0.002 gives 60 of 120. The factor is 1 / TickMs and has to change with it.
void CUpgradeSessionPrivate::onTransferProgress(CNeroviaDev::State state, int done, int total)
{
    if (state != CNeroviaDev::StateTransferring || total <= 0 || !device
        || currentStep == CUpgradeSession::StepNone)
        return;
    // Two steps a second over the transfer time.
    setTaskValue(int(device->transferTime() * (double(done) / total) * 0.002));
}

// Moves the bar by one per tick and stops at the total, so a step that takes longer than planned
// waits with a full bar.
void CUpgradeSessionPrivate::onTick()
{
    // The transfer bar follows the bytes sent, never the clock.
    if (currentStep != CUpgradeSession::StepTransfer && taskValue < taskTotal)
        setTaskValue(taskValue + 1);
}

// Sends the language file that lies next to the image. False means that nothing was sent and no
// answer will come, so the caller has to move the step on itself.
bool CUpgradeSessionPrivate::uploadLanguage(const QString &code)
{
    if (!device || !image)
        return false;
    const QString name
        = CUpgradeSession::languageFileName(device->boardName(), image->version(), code);
    if (name.isEmpty())
        return false;
    QFile file(QFileInfo(image->fileName()).absolutePath() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return device->uploadFile(name, file.readAll());
}

// Writes one copy as far as possible: a failure is not reported to the caller and does not stop
// the run. The permissions are set before any text is written, so a file that cannot be restricted
// gets none.
void CUpgradeSessionPrivate::writeCopy(const QString &name, const QString &text)
{
    if (copyFolder.isEmpty())
        return;
    if (!isPlainFileName(name)) {
        qCWarning(lcUpgradeSession, "backup of a file with an unusable name skipped");
        return;
    }
    // The files may hold access credentials: for the owner only, also when one was there.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(copyFolder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text, owner) || !file.setPermissions(owner))
        return;
    QTextStream stream(&file);
    stream << text;
}

// Builds a backup from what the run has read and writes it below backupRoot. True also covers
// "nothing to do": no root, or no content unless evenEmpty is set. Only a failed write returns
// false, and the caller then stops before the upgrade. The device must exist; enterStep() has
// tested it.
bool CUpgradeSessionPrivate::saveBackup(bool evenEmpty)
{
    CConfigBackup saved;
    saved.antId = device->antId();
    saved.board = device->boardName();
    saved.buildBefore = device->build(false);
    if (!ispDef.isEmpty())
        saved.files.append({QStringLiteral("isp.def"), CConfigBackup::RoleIspDef, ispDef.toUtf8()});
    if (!userIni.isEmpty())
        saved.files.append(
            {QStringLiteral("user.ini"), CConfigBackup::RoleUserIni, userIni.toUtf8()});
    for (const auto &file : std::as_const(configFiles))
        saved.files.append({file.first, CConfigBackup::RoleConfig, file.second.toUtf8()});
    saved.languages = languages;
    if (backupOnly)
        saved.state = CConfigBackup::StateSaved;
    if (backupRoot.isEmpty() || (saved.isEmpty() && !evenEmpty))
        return true;
    if (!saved.save(backupRoot)) {
        errorDetails = QStringLiteral("The configuration backup could not be written to %1 (%2). "
                                      "The device was left as it is.")
                           .arg(backupRoot, saved.errorText());
        qCWarning(lcUpgradeSession, "%s", qPrintable(errorDetails));
        return false;
    }
    qCInfo(lcUpgradeSession, "configuration saved in %s", qPrintable(saved.folder()));
    // Kept so that finish() can update the manifest of this very backup.
    diskBackup = saved;
    return true;
}

// Fills the same members that a backup from the device would fill, so the restore steps need not
// know the source. It has to run after begin(), which empties them; the configuration files are
// appended.
void CUpgradeSessionPrivate::loadBackup(const CConfigBackup &backup)
{
    diskBackup = backup;
    for (const CConfigBackup::File &file : backup.files) {
        const QString text = QString::fromUtf8(file.content);
        switch (file.role) {
        case CConfigBackup::RoleIspDef:
            ispDef = text;
            break;
        case CConfigBackup::RoleUserIni:
            userIni = text;
            break;
        case CConfigBackup::RoleConfig:
            configFiles.append(qMakePair(file.name, text));
            break;
        }
    }
    languages = backup.languages;
}

// Uses q as the context of every connection, which lets a single disconnect() between device and q
// remove them all.
void CUpgradeSessionPrivate::connectDevice()
{
    QObject::connect(device, &CNeroviaDev::fileTransferProgress, q,
        [this](CNeroviaDev::State state, int done, int total) {
            onTransferProgress(state, done, total);
        });
    QObject::connect(device, &CNeroviaDev::actionFinished, q,
        [this](CNeroviaDev::Action action, const QString &result, const QByteArray &) {
            onActionFinished(action, result);
        });
    QObject::connect(device, &CNeroviaDev::actionFailed, q,
        [this](CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &) {
            onActionFailed(action, error);
        });
    QObject::connect(device, &CNeroviaDev::stateChanged, q,
        [this](CNeroviaDev::State state) { onStateChanged(state); });
}

CUpgradeSession::CUpgradeSession(QObject *parent)
    : CObject(parent)
    , d(new CUpgradeSessionPrivate(this))
{
    d->tickTimer.setInterval(TickMs);
    connect(&d->tickTimer, &QTimer::timeout, this, [this] { d->onTick(); });
}

// Runs while d still exists, so the device's action is stopped and its signals are cut off before
// the private object goes.
CUpgradeSession::~CUpgradeSession()
{
    abort();
}

// Uses the step as an index, so the table needs one row per enum value in the same order. A number
// out of range gets the StepNone row.
const CUpgradeSession::StepInfo &CUpgradeSession::stepInfo(int step)
{
    if (step < StepNone || step > StepDone)
        return steps[StepNone];
    return steps[step];
}

// The running order differs from the enum's numbers. A full upgrade with protocol 1.2 enters 1, 6,
// 4, 2, 3, 7, 8, 9, 13, 14, 11, 15, 10, 16; an older device enters 1, 6, 5, 7, 8, 9, 13, 12, 15,
// 10, 16.
CUpgradeSession::Step CUpgradeSession::nextStep(Step from, const Facts &facts)
{
    // Older devices keep their settings in user.ini; from 12 on they are separate configuration
    // files plus languages.
    const bool oldDevice = facts.tpVersion < 12;
    switch (from) {
    case StepDetect:
        if (facts.restoreOnly)
            return StepRestoreIspDef;
        if (facts.backupOnly)
            return StepBackupIspDef;
        return facts.operational && facts.firstRun && facts.backup ? StepBackupIspDef
                                                                   : StepStartUpgrade;
    case StepBackupIspDef:
        return oldDevice ? StepBackupUserIni : StepListLanguages;
    case StepBackupUserIni:
        return facts.backupOnly ? StepDone : StepStartUpgrade;
    case StepListLanguages:
        return StepListConfigs;
    case StepListConfigs:
        return StepBackupConfigs;
    case StepBackupConfigs:
        return facts.backupOnly ? StepDone : StepStartUpgrade;
    case StepStartUpgrade:
        return StepTransfer;
    case StepTransfer:
        return StepStartup;
    case StepStartup:
        return StepRestoreIspDef;
    case StepRestoreIspDef:
        return oldDevice ? StepRestoreUserIni : StepRestoreLanguages;
    case StepRestoreUserIni:
        return StepLoadConfig;
    case StepRestoreLanguages:
        return StepRestoreConfigs;
    case StepRestoreConfigs:
        return StepLoadConfig;
    case StepLoadConfig:
        return StepGetInfo;
    case StepGetInfo:
        return StepDone;
    case StepNone:
    case StepDone:
        break;
    }
    return StepNone;
}

CUpgradeSession::Entry CUpgradeSession::entry(Step step, const Facts &facts)
{
    switch (step) {
    case StepBackupConfigs:
    case StepRestoreConfigs:
        return facts.configFiles > 0 ? EntryCall : EntrySkip;
    case StepRestoreUserIni:
        return facts.userIni ? EntryCall : EntrySkip;
    case StepRestoreIspDef:
        return facts.ispDef ? EntryCall : EntrySkipNow;
    case StepRestoreLanguages:
        return facts.languages > 0 ? EntryCall : EntrySkip;
    case StepLoadConfig:
        // Only restored settings need loading: isp.def or languages alone do not cause the call.
        return facts.userIni || facts.configFiles > 0 ? EntryCall : EntrySkip;
    case StepDone:
        return EntrySkip;
    default:
        return EntryCall;
    }
}

// Setting the same device again leaves a running run alone. A different one aborts the run first,
// while the old device is still the one to be stopped.
void CUpgradeSession::setDevice(CNeroviaDev *device)
{
    if (d->device == device)
        return;
    abort();
    if (d->device)
        disconnect(d->device, nullptr, this, nullptr);
    d->device = device;
}

CNeroviaDev *CUpgradeSession::device() const
{
    return d->device;
}

void CUpgradeSession::setImage(CBootLoaderImage *image)
{
    d->image = image;
}

void CUpgradeSession::setBackupEnabled(bool enabled)
{
    d->backup = enabled;
}

bool CUpgradeSession::isBackupEnabled() const
{
    return d->backup;
}

void CUpgradeSession::setCopyFolder(const QString &folder)
{
    d->copyFolder = folder;
}

void CUpgradeSession::setBackupRoot(const QString &root)
{
    d->backupRoot = root;
}

void CUpgradeSession::setFactoryCredentials(const QString &user, const QString &password)
{
    d->factoryUser = user;
    d->factoryPassword = password;
}

void CUpgradeSession::setStepDelay(int ms)
{
    d->stepDelayMs = qMax(0, ms);
}

int CUpgradeSession::stepDelay() const
{
    return d->stepDelayMs;
}

// True means that the run has begun, not that detection worked: even a refused call is reported
// later through finished().
bool CUpgradeSession::start()
{
    if (isRunning() || !d->device)
        return false;
    d->begin(false, false);
    d->tickTimer.start();
    d->enterStep(StepDetect);
    return true;
}

bool CUpgradeSession::startBackup()
{
    // Without a root saveBackup() would report success and write nothing, so such a run is refused
    // at the start.
    if (isRunning() || !d->device || d->backupRoot.isEmpty())
        return false;
    d->begin(false, true);
    d->tickTimer.start();
    d->enterStep(StepDetect);
    return true;
}

bool CUpgradeSession::startRestore(const CConfigBackup &backup)
{
    if (isRunning() || !d->device || !backup.isValid())
        return false;
    d->begin(true, false);
    d->loadBackup(backup);
    d->tickTimer.start();
    d->enterStep(StepDetect);
    return true;
}

// Clears everything that belongs to one run and notes the current credentials. Callers must have
// checked the device. The old connections go before new ones are made, or each answer would be
// handled twice in the second run.
void CUpgradeSessionPrivate::begin(bool restore, bool backupAlone)
{
    ++generation;
    restoreOnly = restore;
    backupOnly = backupAlone;
    diskBackup = CConfigBackup();
    errorDetails.clear();
    stepsEntered.clear();
    errorCode = CNeroviaDev::ErrorNone;
    waitingForPassword = false;
    backupThisRun = false;
    savedUserId = device->userId();
    savedPassword = device->password();
    userIni.clear();
    ispDef.clear();
    configFiles.clear();
    languages.clear();
    configFile = 0;
    language = 0;
    taskValue = 0;
    taskTotal = 1;
    QObject::disconnect(device, nullptr, q, nullptr);
    connectDevice();
}

// The step is reset before the device is told to abort, so signals it sends meanwhile find no run
// and are ignored. Calling it without a run only clears up and disconnects.
void CUpgradeSession::abort()
{
    ++d->generation;
    d->tickTimer.stop();
    const bool running = isRunning();
    d->currentStep = StepNone;
    d->waitingForPassword = false;
    if (d->device) {
        if (running)
            d->device->abort();
        disconnect(d->device, nullptr, this, nullptr);
    }
}

bool CUpgradeSession::isRunning() const
{
    return d->currentStep != StepNone;
}

void CUpgradeSession::retryStep()
{
    if (!isRunning() || !d->waitingForPassword)
        return;
    d->waitingForPassword = false;
    d->tickTimer.start();
    // Enters the step from its beginning, so stepEntered() is emitted again and a fixed total
    // starts at 0.
    d->enterStep(d->currentStep);
}

void CUpgradeSession::failAuthentication()
{
    if (!isRunning() || !d->waitingForPassword)
        return;
    d->waitingForPassword = false;
    d->errorCode = CNeroviaDev::ErrorAuthentication;
    // Goes straight to finish() through the error branch: finished() is emitted before this
    // returns, with no pause and no stepFailed().
    d->goOn();
}

CUpgradeSession::Step CUpgradeSession::currentStep() const
{
    return d->currentStep;
}

QList<int> CUpgradeSession::stepsEntered() const
{
    return d->stepsEntered;
}

CNeroviaDev::Error CUpgradeSession::errorCode() const
{
    return d->errorCode;
}

QString CUpgradeSession::errorDetails() const
{
    return d->errorDetails;
}

CConfigBackup CUpgradeSession::diskBackup() const
{
    return d->diskBackup;
}

bool CUpgradeSession::reachedRestore() const
{
    // A restore-only run enters the same step without an upgrade, hence the first condition.
    return !d->restoreOnly && d->stepsEntered.contains(StepRestoreIspDef);
}

int CUpgradeSession::taskValue() const
{
    return qMin(d->taskValue, d->taskTotal);
}

int CUpgradeSession::taskTotal() const
{
    return d->taskTotal;
}

bool CUpgradeSession::isFirstRun() const
{
    return d->firstRun;
}

QString CUpgradeSession::userIni() const
{
    return d->userIni;
}

QString CUpgradeSession::ispDef() const
{
    return d->ispDef;
}

QList<QPair<QString, QString>> CUpgradeSession::configFiles() const
{
    return d->configFiles;
}

QStringList CUpgradeSession::languages() const
{
    return d->languages;
}

QString CUpgradeSession::languageFileName(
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
        // One character per part: 7 gives "7", 10 gives "A", 35 and above give "Z"; a part that is
        // no number counts as 0.
        digits += QLatin1Char(char(n < 10 ? '0' + n : 'A' + qMin(n - 10, 25)));
    }
    return QStringLiteral("%1%2%3%4.lng")
        .arg(board.at(0))
        .arg(board.at(5))
        .arg(digits.left(4))
        .arg(code)
        .toLower();
}
