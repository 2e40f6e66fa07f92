#include "upgradesession.h"

#include "addresslease.h"
#include "bootloaderimage.h"
#include "businesslog_p.h"
#include "devwizard.h"
#include "diagnosticlog.h"
#include "ipconfig.h"
#include "ownerfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

using S = CUpgradeSession;

} // namespace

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
    // Fails the step once what the device sent would not fit a backup.
    void checkBounds(const QString &arrived = QString());
    void later(int ms, void (CUpgradeSessionPrivate::*fn)());
    void connectDevice();
    void begin(CUpgradeSession::Mode runMode);
    bool saveBackup(bool evenEmpty = false);
    void loadBackup(const CConfigBackup &backup);

    // What the steps of the table do.
    void startBootLoaderPart();
    void restoreCredentials();
    bool checkDetected();
    void setConfigFiles(const QStringList &names);
    void setLanguages(const QStringList &codes);

    void onActionFinished(CNeroviaDev::Action action, const QString &result);
    void onActionFailed(
        CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);
    void logFailure(int step) const;
    void onStateChanged(CNeroviaDev::State state);
    void onTransferProgress(CNeroviaDev::State state, int done, int total);
    void onTick();

    // The temporary address of the device's port.
    void holdPortLease(const std::shared_ptr<CAddressLease> &lease);
    void releasePortLease();
    void givePortAnAddress();
    void onPortAddressLost(const QString &reason);

    CUpgradeSession *const q;
    QPointer<CNeroviaDev> device;
    CBootLoaderImage *image = nullptr;
    bool backup = true;
    QString copyFolder;
    QString factoryUser;
    QString factoryPassword;
    QString backupRoot;
    CUpgradeSession::Mode mode = CUpgradeSession::ModeUpgrade;
    CConfigBackup diskBackup;
    QString errorDetails;
    // What the device said when its last action failed, and whether its bootloader asked for
    // an address in this run.
    QString deviceDetails;
    bool bootLoaderAsked = false;
    QString failureSummary;

    CUpgradeSession::Step currentStep = CUpgradeSession::StepNone;
    CNeroviaDev::Error errorCode = CNeroviaDev::ErrorNone;
    int taskValue = 0;
    int taskTotal = 1;
    bool firstRun = true;
    // Whether this run reads the configuration, decided once the device was detected.
    bool backupThisRun = false;
    // The device answered with its new software in this run, and the build it runs: the
    // image's, until its INFO tells.
    bool newSoftwareRuns = false;
    QString installedBuild;
    bool waitingForPassword = false;
    // The user gave the credentials of the restored configuration: they stay.
    bool newCredentialsGiven = false;
    QString savedUserId;
    QString savedPassword;
    QString userIni;
    QString ispDef;
    QList<QPair<QString, QString>> configFiles; // name, content
    qsizetype configFile = 0;
    // What the files read so far come to, against the bounds of a backup.
    qint64 largestFile = 0;
    qint64 bytesSaved = 0;
    QStringList languages;
    qsizetype language = 0;
    QList<int> stepsEntered;
    QTimer tickTimer;
    // The temporary address the run works over: the device's share, or one given while the
    // bootloader was awaited. Why the port got none; what became of the one that went away.
    std::shared_ptr<CAddressLease> portLease;
    QString portRefusal;
    QString portLost;
    int portCheckTicks = 0;
    int stepDelayMs = CUpgradeSession::StepDelayMs;
    int searchIntervalMs = 0;
    // Delayed calls belong to one run; a later run ignores them.
    int generation = 0;
};

namespace {

using D = CUpgradeSessionPrivate;

// How a step ends once the device answered: done, done with a pause before the next step
// (a row the user should see done), or not yet (the step asked the device for more).
enum Completion { Done, DoneWithPause, AskedForMore };

// One row of the step table: what a front end sees (StepInfo), when the step is part of a
// run, how it is entered when it has nothing to work on, and what it does. Every hook may be
// null.
struct StepRow
{
    S::StepInfo info;
    bool (*runs)(const S::Facts &);
    S::Entry (*entry)(const S::Facts &);
    // On entry with EntryCall: asks the device.
    void (*call)(D &);
    // An answer of the device to the step's call.
    void (*answer)(D &, const QString &result);
    // Once the device answered (or the step was skipped); Done when null.
    Completion (*completed)(D &);
};

constexpr bool oldDevice(const S::Facts &f)
{
    return f.tpVersion < 12;
}

// The configuration is read in an upgrade's first run of an operational device (unless the
// user said no), and in a backup of its own.
constexpr bool backsUp(const S::Facts &f)
{
    return f.mode == S::ModeBackup
        || (f.mode == S::ModeUpgrade && f.operational && f.firstRun && f.backup);
}

// The device is found first, except in a recovery: whoever starts it found the bootloader.
constexpr bool detects(const S::Facts &f)
{
    return f.mode != S::ModeRecovery;
}

// The bootloader part.
constexpr bool upgrades(const S::Facts &f)
{
    return f.mode == S::ModeUpgrade || f.mode == S::ModeRecovery;
}

constexpr bool restores(const S::Facts &f)
{
    return f.mode == S::ModeUpgrade || f.mode == S::ModeRestore;
}

// INFO at the end tells what the device runs, after a recovery too.
constexpr bool readsInfo(const S::Facts &f)
{
    return f.mode != S::ModeBackup;
}

constexpr bool always(const S::Facts &)
{
    return true;
}

constexpr S::Entry call(const S::Facts &)
{
    return S::EntryCall;
}

constexpr S::Entry skip(const S::Facts &)
{
    return S::EntrySkip;
}

// The task bar (progress of the current row) moves one tick every TickMs, 500 ms, until it
// reaches its total, and is full when a row is marked done. Its totals:
// - detect: 20 ticks, the 10 s the device searches for itself;
// - the backup: 20 ticks, set by its first step (isp.def, then 5 of 20); each list makes it
//   10, and the files complete it;
// - upgrade mode, transfer and start-up: the device's own waits (bootloader, 20 s of transfer,
//   flashing and start-up) in ticks; the transfer bar follows the bytes sent instead;
// - the restore: 80 ticks (40 s), set by isp.def; its parts take it to about one sixth each
//   in the order of a modern device (13, 26, 39, 53 and 66 of 80), and INFO completes it.
// The total bar counts the six rows once each.
constexpr StepRow table[] = {
    {{S::StepDetect, "detect", S::RowDiscover, S::PhaseDiscover, S::TotalFixed, 20, -1, true,
         false},
        detects, call, [](D &d) { d.expect(d.device->detect(S::DetectTimeoutMs)); }, nullptr,
        [](D &d) { return d.checkDetected() ? Done : AskedForMore; }},
    {{S::StepBackupIspDef, "backup isp.def", S::RowGetConfig, S::PhaseBackup, S::TotalFixed, 20, 5,
         true, false},
        backsUp, call, [](D &d) { d.expect(d.device->downloadFile(QStringLiteral("isp.def"))); },
        [](D &d, const QString &result) {
            d.ispDef = result;
            d.writeCopy(QStringLiteral("isp.def"), result);
            d.checkBounds(result);
        },
        // Without isp.def there is nothing to wait for; the pause keeps the row readable.
        [](D &d) { return d.ispDef.isEmpty() ? DoneWithPause : Done; }},
    {{S::StepBackupUserIni, "backup user.ini", S::RowGetConfig, S::PhaseBackup, S::TotalKept, 0, -1,
         true, false},
        [](const S::Facts &f) { return backsUp(f) && oldDevice(f); }, call,
        [](D &d) { d.expect(d.device->downloadFile(QStringLiteral("user.ini"))); },
        [](D &d, const QString &result) {
            d.userIni = result;
            d.writeCopy(QStringLiteral("user.ini"), result);
            d.checkBounds(result);
        },
        nullptr},
    {{S::StepListLanguages, "list languages", S::RowGetConfig, S::PhaseBackup, S::TotalKept, 0, 10,
         false, false},
        [](const S::Facts &f) { return backsUp(f) && !oldDevice(f); }, call,
        [](D &d) { d.expect(d.device->listLanguages()); },
        [](D &d, const QString &) { d.setLanguages(d.device->listResult()); }, nullptr},
    {{S::StepListConfigs, "list configuration", S::RowGetConfig, S::PhaseBackup, S::TotalKept, 0,
         10, false, false},
        [](const S::Facts &f) { return backsUp(f) && !oldDevice(f); }, call,
        [](D &d) { d.expect(d.device->listConfigs(true)); },
        [](D &d, const QString &) { d.setConfigFiles(d.device->listResult()); }, nullptr},
    {{S::StepBackupConfigs, "backup configuration", S::RowGetConfig, S::PhaseBackup, S::TotalKept,
         0, -1, true, false},
        [](const S::Facts &f) { return backsUp(f) && !oldDevice(f); },
        [](const S::Facts &f) { return f.configFiles > 0 ? S::EntryCall : S::EntrySkip; },
        [](D &d) {
            d.configFile = 0;
            d.expect(d.device->downloadFile(d.configFiles.first().first));
        },
        [](D &d, const QString &result) {
            if (d.configFile >= d.configFiles.size())
                return;
            d.configFiles[d.configFile].second = result;
            d.writeCopy(d.configFiles.at(d.configFile).first, result);
            d.checkBounds(result);
        },
        [](D &d) {
            if (++d.configFile >= d.configFiles.size())
                return Done;
            d.expect(d.device->downloadFile(d.configFiles.at(d.configFile).first));
            return AskedForMore;
        }},
    {{S::StepStartUpgrade, "upgrade mode", S::RowWaitForBootLoader, S::PhaseBootLoader,
         S::TotalBootLoaderWait, 0, -1, true, false},
        upgrades, call, [](D &d) { d.startBootLoaderPart(); }, nullptr, nullptr},
    // The device's state and the upgrade's end move these two on.
    {{S::StepTransfer, "transfer", S::RowTransferImage, S::PhaseBootLoader, S::TotalTransfer, 0, -1,
         true, false},
        upgrades, call, nullptr, nullptr, nullptr},
    {{S::StepStartup, "flashing and starting", S::RowFlashImage, S::PhaseBootLoader,
         S::TotalStartup, 0, -1, true, false},
        upgrades, call, nullptr, nullptr,
        [](D &d) {
            d.newSoftwareRuns = true;
            d.installedBuild = d.image ? d.image->version() : QString();
            // The new software starts with its factory settings.
            if (!d.factoryPassword.isEmpty() || !d.factoryUser.isEmpty()) {
                d.device->setPassword(d.factoryPassword);
                d.device->setUserId(d.factoryUser);
            }
            return Done;
        }},
    {{S::StepRestoreIspDef, "restore isp.def", S::RowPutConfig, S::PhaseRestore, S::TotalFixed, 80,
         13, false, false},
        restores, [](const S::Facts &f) { return f.ispDef ? S::EntryCall : S::EntrySkipNow; },
        [](D &d) { d.expect(d.device->uploadFile(QStringLiteral("isp.def"), d.ispDef)); }, nullptr,
        nullptr},
    {{S::StepRestoreUserIni, "restore user.ini", S::RowPutConfig, S::PhaseRestore, S::TotalKept, 0,
         39, false, false},
        [](const S::Facts &f) { return restores(f) && oldDevice(f); },
        [](const S::Facts &f) { return f.userIni ? S::EntryCall : S::EntrySkip; },
        [](D &d) { d.expect(d.device->uploadFile(QStringLiteral("user.ini"), d.userIni)); },
        nullptr, nullptr},
    {{S::StepRestoreLanguages, "restore languages", S::RowPutConfig, S::PhaseRestore, S::TotalKept,
         0, 26, false, false},
        [](const S::Facts &f) { return restores(f) && !oldDevice(f); },
        [](const S::Facts &f) { return f.languages > 0 ? S::EntryCall : S::EntrySkip; },
        [](D &d) {
            d.language = 0;
            if (!d.uploadLanguage(d.languages.first()))
                d.later(d.stepDelayMs, &D::completeStep);
        },
        nullptr,
        [](D &d) {
            if (++d.language >= d.languages.size())
                return Done;
            // A language without its file beside the image is left out.
            if (!d.uploadLanguage(d.languages.at(d.language)))
                d.later(S::LanguageRetryMs, &D::completeStep);
            return AskedForMore;
        }},
    {{S::StepRestoreConfigs, "restore configuration", S::RowPutConfig, S::PhaseRestore,
         S::TotalKept, 0, 53, false, false},
        [](const S::Facts &f) { return restores(f) && !oldDevice(f); },
        [](const S::Facts &f) { return f.configFiles > 0 ? S::EntryCall : S::EntrySkip; },
        [](D &d) {
            d.configFile = 0;
            const auto &file = d.configFiles.first();
            d.expect(d.device->uploadFile(file.first, file.second));
        },
        nullptr,
        [](D &d) {
            if (++d.configFile >= d.configFiles.size())
                return Done;
            const auto &file = d.configFiles.at(d.configFile);
            d.expect(d.device->uploadFile(file.first, file.second));
            return AskedForMore;
        }},
    {{S::StepLoadConfig, "load configuration", S::RowPutConfig, S::PhaseRestore, S::TotalKept, 0,
         66, false, false},
        restores,
        [](const S::Facts &f) {
            return f.userIni || f.configFiles > 0 ? S::EntryCall : S::EntrySkip;
        },
        [](D &d) { d.expect(d.device->loadConfig()); }, nullptr, nullptr},
    {{S::StepGetInfo, "info", S::RowPutConfig, S::PhaseRestore, S::TotalKept, 0, -1, true, true},
        readsInfo, call,
        [](D &d) {
            d.restoreCredentials();
            d.expect(d.device->getInfo());
        },
        [](D &d, const QString &) {
            if (d.newSoftwareRuns && !d.device->build(false).isEmpty())
                d.installedBuild = d.device->build(false);
        },
        nullptr},
    {{S::StepDone, "done", S::RowNone, S::PhaseEnd, S::TotalKept, 0, -1, false, false}, always,
        skip, nullptr, nullptr, nullptr},
};

constexpr int StepCount = int(sizeof(table) / sizeof(table[0]));

// Each step has exactly one row, and the run ends with StepDone.
constexpr bool tableIsWhole()
{
    for (int step = S::StepDetect; step <= S::StepDone; ++step) {
        int rows = 0;
        for (const StepRow &row : table)
            rows += row.info.step == step ? 1 : 0;
        if (rows != 1)
            return false;
    }
    return StepCount == S::StepDone && table[StepCount - 1].info.step == S::StepDone;
}
static_assert(tableIsWhole(), "every step needs exactly one row, and StepDone comes last");

constexpr S::StepInfo noStep
    = {S::StepNone, "", S::RowNone, S::PhaseNone, S::TotalKept, 0, -1, false, false};

// The position of a step in the table; -1 for a number that is no step.
constexpr int indexOf(int step)
{
    for (int i = 0; i < StepCount; ++i) {
        if (table[i].info.step == step)
            return i;
    }
    return -1;
}

const StepRow *rowOf(int step)
{
    const int i = indexOf(step);
    return i < 0 ? nullptr : &table[i];
}

} // namespace

CUpgradeSession::Facts CUpgradeSessionPrivate::facts() const
{
    CUpgradeSession::Facts f;
    f.mode = mode;
    f.operational = device && device->isOperational();
    f.firstRun = firstRun;
    f.backup = backup;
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

void CUpgradeSessionPrivate::enterStep(CUpgradeSession::Step step)
{
    using S = CUpgradeSession;
    currentStep = step;
    stepsEntered.append(step);
    qCDebug(lcUpgradeSession, "step \"%s\"", S::stepInfo(step).name);
    Q_EMIT q->stepEntered(step);
    if (currentStep != step || !device)
        return;

    const StepRow *row = rowOf(step);
    const S::StepInfo &info = row->info;
    switch (info.totalFrom) {
    case S::TotalKept:
        break;
    case S::TotalFixed:
        setTaskTotal(info.total);
        break;
    case S::TotalBootLoaderWait:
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
    if (info.phase == S::PhaseEnd && mode == S::ModeBackup && !saveBackup(true)) {
        fail(CNeroviaDev::ErrorConfigFile);
        return;
    }
    switch (row->entry(facts())) {
    case S::EntrySkip:
        if (info.phase == S::PhaseEnd)
            later(stepDelayMs, &CUpgradeSessionPrivate::goOn);
        else
            later(stepDelayMs, &CUpgradeSessionPrivate::completeStep);
        return;
    case S::EntrySkipNow:
        completeStep();
        return;
    case S::EntryCall:
        break;
    }
    if (row->call)
        row->call(*this);
}

// The bootloader part of a run: from here on the device leaves its operational software.
void CUpgradeSessionPrivate::startBootLoaderPart()
{
    // Nothing leaves operational mode before the configuration is safe on disk.
    if (backupThisRun && !saveBackup()) {
        fail(CNeroviaDev::ErrorConfigFile);
        return;
    }
    firstRun = false;
    // Without an image the device would wait in its bootloader for nothing.
    if (!image || !image->isOpen()) {
        fail(CNeroviaDev::ErrorImageFile);
        return;
    }
    givePortAnAddress();
    expect(device->upgrade(image->fileName()));
}

void CUpgradeSessionPrivate::holdPortLease(const std::shared_ptr<CAddressLease> &lease)
{
    if (!lease || !lease->isHeld())
        return;
    portLease = lease;
    QObject::connect(lease.get(), &CAddressLease::lost, q,
        [this](const QString &reason) { onPortAddressLost(reason); });
}

void CUpgradeSessionPrivate::releasePortLease()
{
    if (!portLease)
        return;
    portLease->disconnect(q);
    // The address goes with its last holder: this run, unless the device keeps it too.
    portLease.reset();
}

// The bootloader's request comes in on the device's port, and the download answers it from
// the port's address. A port that has none by now (the device on a cable straight into the
// computer: its restart took the link down, and NetworkManager the address with it) gets a
// temporary one, as the finder gives one to such a port; the servers take it up as soon as the
// interface monitors see it. Asked again while the bootloader is awaited, since the address
// may go only then.
void CUpgradeSessionPrivate::givePortAnAddress()
{
    if (portLease || !device)
        return;
    const CIpHostConfig config = CIpConfig().readHostConfig();
    const CIpInterface *port = config.findByIndex(device->interface().index());
    if (!port || !port->isPortWithoutAddress())
        return;
    std::shared_ptr<CAddressLease> lease = CAddressLease::share(port->adapterName());
    if (!lease->isHeld()) {
        if (portRefusal != lease->errorString()) {
            portRefusal = lease->errorString();
            qCWarning(lcUpgradeSession, "the device's port has no IPv4 address: %s",
                qPrintable(portRefusal));
        }
        return;
    }
    portRefusal.clear();
    holdPortLease(lease);
    Q_EMIT q->temporaryAddressGiven(lease->port(), lease->address());
}

// The temporary address the run works over went away: NetworkManager re-configured the port,
// or somebody removed it. The run ends here, with that as its error, and the address is not
// put back: whoever removed it may do so again, and a device that was given an address next to
// it would be left halfway through its transfer or its restore with nobody to talk to. What the
// run saved stays on disk, pending, for a restore once the port is settled; it is never lost.
void CUpgradeSessionPrivate::onPortAddressLost(const QString &reason)
{
    if (currentStep == CUpgradeSession::StepNone)
        return;
    portLost = reason;
    releasePortLease();
    // The device's running action would only run into its own time-out.
    if (device && device->action() != CNeroviaDev::ActionNone)
        device->abort();
    // Nothing the step had scheduled goes on.
    ++generation;
    waitingForPassword = false;
    errorCode = CNeroviaDev::ErrorGeneral;
    completeStep();
}

void CUpgradeSessionPrivate::restoreCredentials()
{
    // The restored configuration brings back the credentials the device had; once the user
    // gave other ones for it, those are the ones it has.
    if (newCredentialsGiven)
        return;
    if ((!savedUserId.isEmpty() || !savedPassword.isEmpty()) && !configFiles.isEmpty()) {
        device->setUserId(savedUserId);
        device->setPassword(savedPassword);
    }
}

bool CUpgradeSessionPrivate::checkDetected()
{
    using S = CUpgradeSession;
    backupThisRun = device->isOperational() && backsUp(facts());
    if (mode != S::ModeUpgrade && !device->isOperational()) {
        errorDetails = CUpgradeSession::tr("The device runs its bootloader: its configuration "
                                           "can be restored once it runs its system software.");
        fail(CNeroviaDev::ErrorGeneral);
        return false;
    }
    return true;
}

// The names come as the device wrote them, whatever characters they hold: each one is a file
// to save and to put back.
void CUpgradeSessionPrivate::setConfigFiles(const QStringList &names)
{
    configFiles.clear();
    for (const QString &name : names) {
        if (!name.trimmed().isEmpty())
            configFiles.append(qMakePair(name.trimmed(), QString()));
    }
    configFile = 0;
    // Told before the first file is read: a list that no backup could hold.
    checkBounds();
    if (errorCode != CNeroviaDev::ErrorNone)
        configFiles.clear();
}

void CUpgradeSessionPrivate::setLanguages(const QStringList &codes)
{
    languages.clear();
    for (const QString &code : codes) {
        if (!code.trimmed().isEmpty() && code.trimmed() != QLatin1String("en"))
            languages.append(code.trimmed());
    }
    language = 0;
}

void CUpgradeSessionPrivate::completeStep()
{
    using S = CUpgradeSession;
    if (currentStep == S::StepNone || !device)
        return;
    const StepRow *row = rowOf(currentStep);
    if (errorCode != CNeroviaDev::ErrorNone) {
        setTaskValue(taskTotal);
        Q_EMIT q->stepFailed(currentStep);
        later(stepDelayMs, &CUpgradeSessionPrivate::goOn);
        return;
    }
    const S::Step step = currentStep;
    const Completion completion = row->completed ? row->completed(*this) : Done;
    // The hook may have failed the step, or asked the device for more.
    if (completion == AskedForMore || currentStep != step || errorCode != CNeroviaDev::ErrorNone)
        return;
    setTaskValue(row->info.doneValue < 0 ? taskTotal : row->info.doneValue);
    if (row->info.pauseAfter || completion == DoneWithPause)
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

void CUpgradeSessionPrivate::finish()
{
    using S = CUpgradeSession;
    const CNeroviaDev::Error error = errorCode;
    const int step = error == CNeroviaDev::ErrorNone ? int(S::StepNone) : int(currentStep);
    if (error != CNeroviaDev::ErrorNone) {
        bootLoaderAsked = device && device->bootLoaderAsked();
        failureSummary = portLost.isEmpty()
            ? S::failureSummary(step, error, bootLoaderAsked)
            : CUpgradeSession::tr("The run was stopped: %1, and the device cannot be reached "
                                  "without it.")
                  .arg(portLost);
        if (!portRefusal.isEmpty())
            errorDetails += (errorDetails.isEmpty() ? QString() : QStringLiteral(" "))
                + CUpgradeSession::tr("The device's port has no IPv4 address: %1.")
                      .arg(portRefusal);
        logFailure(step);
    }
    // The manifest says restored only once the device took the configuration back.
    if (diskBackup.isValid() && error == CNeroviaDev::ErrorNone && mode != S::ModeBackup) {
        if (mode == S::ModeUpgrade)
            diskBackup.buildAfter = installedBuild;
        diskBackup.state = CConfigBackup::StateRestored;
        if (!diskBackup.update())
            qCWarning(
                lcUpgradeSession, "backup state not saved: %s", qPrintable(diskBackup.errorText()));
    } else if (diskBackup.isValid() && newSoftwareRuns && mode == S::ModeUpgrade) {
        // The device runs the new software, whatever became of its configuration.
        diskBackup.buildAfter = installedBuild;
        diskBackup.update();
    }
    currentStep = S::StepNone;
    ++generation;
    tickTimer.stop();
    releasePortLease();
    Q_EMIT q->finished(error, step);
}

// Into the warning log of every run: what failed, on which device, in which step, and what was
// last heard of the device.
void CUpgradeSessionPrivate::logFailure(int step) const
{
    using S = CUpgradeSession;
    const QString what = failureSummary.isEmpty()
        ? CDiagnosticLog::oneLine(CDevWizard::errorText(errorCode))
        : failureSummary;
    QString extra;
    if (!deviceDetails.isEmpty())
        extra += QStringLiteral(" (%1)").arg(CDiagnosticLog::oneLine(deviceDetails));
    if (!errorDetails.isEmpty())
        extra += QLatin1Char(' ') + CDiagnosticLog::oneLine(errorDetails);
    qCWarning(lcUpgradeSession,
        "%s of %s failed in step \"%s\": %s%s; last heard of the device: %s",
        mode == S::ModeRecovery      ? "recovery"
            : mode == S::ModeRestore ? "restore"
            : mode == S::ModeBackup  ? "backup"
                                     : "upgrade",
        qPrintable(device ? CDiagnosticLog::oneLine(device->antId()) : QString()),
        S::stepInfo(step).name, qPrintable(what), qPrintable(extra),
        qPrintable(device && !device->lastEvent().isEmpty()
                ? CDiagnosticLog::oneLine(device->lastEvent())
                : QStringLiteral("nothing")));
}

void CUpgradeSessionPrivate::onActionFinished(CNeroviaDev::Action action, const QString &result)
{
    using S = CUpgradeSession;
    if (currentStep == S::StepNone)
        return;
    if (action == CNeroviaDev::ActionAuthenticate)
        return; // whoever asked for the password handles it
    const StepRow *row = rowOf(currentStep);
    if (row->answer)
        row->answer(*this, result);
    completeStep();
}

void CUpgradeSessionPrivate::onActionFailed(
    CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details)
{
    using S = CUpgradeSession;
    if (currentStep == S::StepNone)
        return;
    qCInfo(lcUpgradeSession, "step \"%s\": action %d failed with error %d",
        S::stepInfo(currentStep).name, int(action), int(error));
    deviceDetails = details;
    if (!S::runsOnNewSoftware(currentStep) || error != CNeroviaDev::ErrorAuthentication) {
        errorCode = error;
        // A file the device does not have, or no language list, is no reason to stop.
        if ((action == CNeroviaDev::ActionDownloadFile && error == CNeroviaDev::ErrorConfigFile)
            || action == CNeroviaDev::ActionListLanguages)
            errorCode = CNeroviaDev::ErrorNone;
        // A listed file it cannot give is not saved, and never put back empty.
        if (errorCode == CNeroviaDev::ErrorNone && currentStep == S::StepBackupConfigs
            && configFile < configFiles.size()) {
            qCWarning(lcUpgradeSession, "%s listed %s but could not give it: it is not saved",
                qPrintable(CDiagnosticLog::oneLine(device->antId())),
                qPrintable(CDiagnosticLog::oneLine(configFiles.at(configFile).first)));
            configFiles.removeAt(configFile--);
        }
        completeStep();
        return;
    }
    // The restored configuration changed the password.
    if (!waitingForPassword) {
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

void CUpgradeSessionPrivate::onTick()
{
    // Every two seconds while the bootloader is awaited.
    if (currentStep == CUpgradeSession::StepStartUpgrade && !portLease && ++portCheckTicks % 4 == 0)
        givePortAnAddress();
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

void CUpgradeSessionPrivate::writeCopy(const QString &name, const QString &text)
{
    if (copyFolder.isEmpty())
        return;
    // The image folder may be shared: a link or a FIFO planted under the name is left alone,
    // never followed or opened. The files may hold access credentials: for the owner only.
    COwnerFolder folder;
    const QString stored = QStringLiteral("backup_") + CConfigBackup::storedName(name);
    const bool opened = folder.open(copyFolder);
    const COwnerFolder::Kind kind = opened ? folder.kindOf(stored) : COwnerFolder::Other;
    if (kind != COwnerFolder::Missing && kind != COwnerFolder::Regular) {
        qCWarning(lcUpgradeSession, "no backup copy %s in %s: %s", qPrintable(stored),
            qPrintable(copyFolder),
            qPrintable(opened ? QStringLiteral("something else than a file has that name")
                              : folder.errorText()));
        return;
    }
    if (!folder.writeFile(stored, text.toUtf8()))
        qCWarning(lcUpgradeSession, "no backup copy: %s", qPrintable(folder.errorText()));
}

void CUpgradeSessionPrivate::checkBounds(const QString &arrived)
{
    const qint64 bytes = arrived.toUtf8().size();
    largestFile = qMax(largestFile, bytes);
    bytesSaved += bytes;
    const QString why
        = CConfigBackup::limitText(int(configFiles.size()) + 2, largestFile, bytesSaved);
    if (why.isEmpty())
        return;
    errorDetails = CUpgradeSession::tr("The configuration cannot be saved: %1. The device was "
                                       "left as it is; an upgrade without a backup would lose it.")
                       .arg(why);
    qCWarning(lcUpgradeSession, "%s", qPrintable(errorDetails));
    errorCode = CNeroviaDev::ErrorConfigFile;
}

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
    if (mode == CUpgradeSession::ModeBackup)
        saved.state = CConfigBackup::StateSaved;
    if (backupRoot.isEmpty() || (saved.isEmpty() && !evenEmpty))
        return true;
    if (!saved.save(backupRoot)) {
        errorDetails = CUpgradeSession::tr("The configuration backup could not be written to %1 "
                                           "(%2). The device was left as it is.")
                           .arg(backupRoot, saved.errorText());
        qCWarning(lcUpgradeSession, "%s", qPrintable(errorDetails));
        return false;
    }
    qCInfo(lcUpgradeSession, "configuration saved in %s", qPrintable(saved.folder()));
    // The session keeps the content for the restore; the record needs only the manifest.
    for (CConfigBackup::File &file : saved.files)
        file.content.clear();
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
        [this](CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details) {
            onActionFailed(action, error, details);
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

const CUpgradeSession::StepInfo &CUpgradeSession::stepInfo(int step)
{
    const StepRow *row = rowOf(step);
    return row ? row->info : noStep;
}

QString CUpgradeSession::stepName(int step)
{
    return QString::fromLatin1(stepInfo(step).name);
}

bool CUpgradeSession::runsOnNewSoftware(int step)
{
    const Phase phase = stepInfo(step).phase;
    return phase == PhaseRestore || phase == PhaseEnd;
}

CUpgradeSession::Step CUpgradeSession::nextStep(Step from, const Facts &facts)
{
    const int at = indexOf(from);
    if (at < 0)
        return StepNone;
    for (int i = at + 1; i < StepCount; ++i) {
        if (table[i].runs(facts))
            return table[i].info.step;
    }
    return StepNone;
}

CUpgradeSession::Step CUpgradeSession::firstStep(const Facts &facts)
{
    for (const StepRow &row : table) {
        if (row.runs(facts))
            return row.info.step;
    }
    return StepNone;
}

CUpgradeSession::Entry CUpgradeSession::entry(Step step, const Facts &facts)
{
    const StepRow *row = rowOf(step);
    return row ? row->entry(facts) : EntryCall;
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

void CUpgradeSession::setSearchInterval(int ms)
{
    d->searchIntervalMs = qMax(0, ms);
}

int CUpgradeSession::searchInterval() const
{
    return d->searchIntervalMs;
}

bool CUpgradeSession::start()
{
    if (isRunning() || !d->device)
        return false;
    d->begin(ModeUpgrade);
    d->tickTimer.start();
    d->enterStep(firstStep(d->facts()));
    return true;
}

bool CUpgradeSession::startBackup()
{
    if (isRunning() || !d->device || d->backupRoot.isEmpty())
        return false;
    d->begin(ModeBackup);
    d->tickTimer.start();
    d->enterStep(firstStep(d->facts()));
    return true;
}

bool CUpgradeSession::startRestore(const CConfigBackup &backup)
{
    if (isRunning() || !d->device || !backup.isValid())
        return false;
    d->begin(ModeRestore);
    d->loadBackup(backup);
    d->tickTimer.start();
    d->enterStep(firstStep(d->facts()));
    return true;
}

bool CUpgradeSession::startRecovery()
{
    if (isRunning() || !d->device || d->device->isOperational())
        return false;
    d->begin(ModeRecovery);
    d->tickTimer.start();
    d->enterStep(firstStep(d->facts()));
    return true;
}

void CUpgradeSessionPrivate::begin(CUpgradeSession::Mode runMode)
{
    ++generation;
    mode = runMode;
    newSoftwareRuns = false;
    installedBuild.clear();
    diskBackup = CConfigBackup();
    errorDetails.clear();
    deviceDetails.clear();
    failureSummary.clear();
    bootLoaderAsked = false;
    stepsEntered.clear();
    errorCode = CNeroviaDev::ErrorNone;
    waitingForPassword = false;
    newCredentialsGiven = false;
    backupThisRun = false;
    savedUserId = device->userId();
    savedPassword = device->password();
    userIni.clear();
    ispDef.clear();
    configFiles.clear();
    languages.clear();
    configFile = 0;
    largestFile = 0;
    bytesSaved = 0;
    language = 0;
    taskValue = 0;
    taskTotal = 1;
    if (searchIntervalMs > 0)
        device->setSearchInterval(searchIntervalMs);
    releasePortLease();
    portRefusal.clear();
    portLost.clear();
    portCheckTicks = 0;
    holdPortLease(device->portLease());
    QObject::disconnect(device, nullptr, q, nullptr);
    connectDevice();
}

void CUpgradeSession::abort()
{
    ++d->generation;
    d->tickTimer.stop();
    const bool running = isRunning();
    d->currentStep = StepNone;
    d->waitingForPassword = false;
    d->releasePortLease();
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
    d->newCredentialsGiven = true;
    d->tickTimer.start();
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

QString CUpgradeSession::failureSummary() const
{
    return d->failureSummary;
}

QString CUpgradeSession::failureSummary(int step, CNeroviaDev::Error error, bool bootLoaderAsked)
{
    // Timeouts of the bootloader part, which the catalogue tells as a device that did not
    // answer its discovery. A refused image is the catalogue's failed start-up, with the
    // bootloader's reasons beside it.
    if (error == CNeroviaDev::ErrorDiscoveryTimeout) {
        switch (step) {
        case StepStartUpgrade:
            return bootLoaderAsked
                ? tr("The device's bootloader asked for an address once and did not ask again.")
                : tr("The device did not start its bootloader: no request for an address came "
                     "from it.");
        case StepTransfer:
            return tr("The transfer of the system software did not end in time.");
        case StepStartup:
            return tr("The device did not come back with its new system software after the "
                      "transfer.");
        default:
            return QString();
        }
    }
    return QString();
}

CConfigBackup CUpgradeSession::diskBackup() const
{
    return d->diskBackup;
}

QString CUpgradeSession::installedBuild() const
{
    return d->installedBuild;
}

bool CUpgradeSession::reachedRestore() const
{
    return d->mode == ModeUpgrade && d->newSoftwareRuns;
}

CIpAddress CUpgradeSession::temporaryAddress() const
{
    return d->portLease ? d->portLease->address() : CIpAddress();
}

QString CUpgradeSession::temporaryAddressPort() const
{
    return d->portLease ? d->portLease->port() : QString();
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
