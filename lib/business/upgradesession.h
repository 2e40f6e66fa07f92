#ifndef UPGRADESESSION_H
#define UPGRADESESSION_H

#include "configbackup.h"
#include "neroviadev.h"
#include "object.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class CAddressLease;
class CBootLoaderImage;
class CUpgradeSessionPrivate;

/// The upgrade of one device as a chain of steps: find it, back up its configuration, start
/// the upgrade, follow the transfer and the restart, put the configuration back and read its
/// information again. No widget: the wizard's upgrade page and the console show its signals.
///
/// Every step is one row of the step table (upgradesession.cpp): its name, the task row it
/// shows on, how it moves the task bar, when it is part of a run, how it is entered when it
/// has nothing to do and what it asks of the device. The rows stand in the order the steps
/// run; the step after another is the next row below it that is part of the run
/// (nextStep()). start() begins a run; it ends with exactly one finished() signal, unless
/// abort() ends it first. The session does not own the device or the image; both must outlive
/// the run. All state of a run lives in the session object: sessions for several devices may
/// run side by side.
///
/// A device on a port without an IPv4 address of its own is reached over a temporary one
/// (CAddressLease): the run holds the one its device keeps (CNeroviaDev::portLease()), and
/// gives the port one itself when it has none while the device's bootloader is awaited. Should
/// that address go away during the run, the run ends with that error.
class CUpgradeSession : public CObject
{
    Q_OBJECT

public:
    /// The numbers are the ones a failed run reports (finished(), the wizard's upgrade result);
    /// the order of the steps is the table's, not the numbers'.
    enum Step {
        StepNone = 0,
        StepDetect = 1,
        StepListConfigs,
        StepBackupConfigs,
        StepListLanguages,
        StepBackupUserIni,
        StepBackupIspDef,
        StepStartUpgrade,
        StepTransfer,
        StepStartup,
        StepGetInfo,
        StepRestoreConfigs,
        StepRestoreUserIni,
        StepRestoreIspDef,
        StepRestoreLanguages,
        StepLoadConfig,
        StepDone
    };
    Q_ENUM(Step)

    /// The task rows that the steps belong to, top to bottom.
    enum Row {
        RowNone = -1,
        RowDiscover = 0,
        RowGetConfig,
        RowWaitForBootLoader,
        RowTransferImage,
        RowFlashImage,
        RowPutConfig,
        RowCount
    };
    Q_ENUM(Row)

    /// The part of a run a step belongs to.
    enum Phase {
        PhaseNone,
        PhaseDiscover, ///< finding the device
        PhaseBackup, ///< reading its configuration; nothing on the device changes yet
        PhaseBootLoader, ///< upgrade mode, the image transfer and the start of the new software
        PhaseRestore, ///< the new software runs; the configuration goes back
        PhaseEnd
    };
    Q_ENUM(Phase)

    /// What a run does.
    enum Mode {
        ModeUpgrade, ///< back up, upgrade, restore
        ModeRestore, ///< only put a saved configuration back
        ModeBackup, ///< only save the configuration
        /// Only the bootloader part, for a device found in its bootloader: the image's
        /// transfer, the start of the new software and its INFO.
        ModeRecovery
    };
    Q_ENUM(Mode)

    /// What entering a step does when it has nothing to work on.
    enum Entry {
        EntryCall, ///< asks the device and waits for its answer
        EntrySkip, ///< completes the step a moment later with no device call
        EntrySkipNow ///< completes the step at once
    };
    Q_ENUM(Entry)

    /// The facts that decide which steps a run takes and what each one has to do.
    struct Facts
    {
        Mode mode = ModeUpgrade;
        bool operational = true;
        /// No upgrade has been started by this session before.
        bool firstRun = true;
        bool backup = true;
        /// tpVersionNumber() of the device: 12 for protocol 1.2.
        int tpVersion = 12;
        int configFiles = 0;
        int languages = 0;
        bool userIni = false;
        bool ispDef = false;
    };

    /// Where the task bar's total comes from when a step is entered.
    enum Total {
        TotalKept, ///< the previous step's bar goes on
        TotalFixed, ///< StepInfo::total steps
        TotalBootLoaderWait, ///< the device's wait for its bootloader, in ticks
        TotalTransfer, ///< the device's transfer time, in ticks
        TotalStartup ///< the device's start-up wait, in ticks
    };
    Q_ENUM(Total)

    /// What the front ends see of a step's row in the table.
    struct StepInfo
    {
        Step step;
        /// How the console and the tests name the step.
        const char *name;
        Row row;
        Phase phase;
        Total totalFrom;
        int total;
        /// Value of the task bar once the step is complete; -1: the task total.
        int doneValue;
        /// Completing the step marks its row done and counts on the total bar.
        bool marksRowDone;
        /// The next step follows a moment after this one completes.
        bool pauseAfter;
    };

    static constexpr int TickMs = 500;
    static constexpr int StepDelayMs = 1000;
    static constexpr int LanguageRetryMs = 10;
    static constexpr int DetectTimeoutMs = 0; // the device's default search time

    explicit CUpgradeSession(QObject *parent = nullptr);
    ~CUpgradeSession() override;

    /// The row of a step; StepNone's for any number that is no step.
    static const StepInfo &stepInfo(int step);
    /// "detect", "backup isp.def", ...; empty for a number that is no step.
    static QString stepName(int step);
    /// Whether a step runs on the device's new software: a failure there leaves the device
    /// upgraded, with its configuration still to put back.
    static bool runsOnNewSoftware(int step);
    /// The step after from in a run with these facts; StepNone after StepDone (the run is
    /// over).
    static Step nextStep(Step from, const Facts &facts);
    /// The step a run with these facts begins with.
    static Step firstStep(const Facts &facts);
    /// How step is entered with facts; EntryCall for every step that always asks the device.
    static Entry entry(Step step, const Facts &facts);

    void setDevice(CNeroviaDev *device);
    CNeroviaDev *device() const;
    void setImage(CBootLoaderImage *image);
    /// Off: no file is read from the device ("no backup").
    void setBackupEnabled(bool enabled);
    bool isBackupEnabled() const;
    /// Where expert-mode copies of the backed-up files go; empty: none are written.
    void setCopyFolder(const QString &folder);
    /// Where the backup is saved before the device leaves operational mode
    /// (CConfigBackup::defaultRoot() for the programs); empty: it stays in memory only.
    void setBackupRoot(const QString &root);
    /// The credentials of the new software's factory settings, given to the device once it
    /// has restarted (both empty: the device keeps the credentials it has).
    void setFactoryCredentials(const QString &user, const QString &password);
    /// The pause before the next step where a step completes without the device, or after a
    /// step that the user should see done (StepDelayMs unless a test shortens it). The order
    /// of the steps and what they do stay.
    void setStepDelay(int ms);
    int stepDelay() const;
    /// How often the device is searched for while it is away (its restart into the
    /// bootloader, the start of its new software); each search is one datagram meant for this
    /// device alone. 0, the default, keeps the device's own (CNeroviaDev::SearchIntervalMs).
    void setSearchInterval(int ms);
    int searchInterval() const;

    /// Starts a run at StepDetect. False when a run is going on or there is no device.
    bool start();
    /// Starts a run that only puts a saved configuration back: detect, the restore steps,
    /// INFO. On success the backup is marked restored.
    bool startRestore(const CConfigBackup &backup);
    /// Starts a run that only saves the device's configuration below the backup root: detect,
    /// the backup steps, the save. Even without files a backup is written.
    bool startBackup();
    /// Starts the bootloader part alone for a device that runs its bootloader (CNeroviaDev
    /// found it there): upgrade mode, transfer, start-up, INFO. False when a run is going on,
    /// there is no device or it runs its operational software.
    bool startRecovery();
    /// Ends a run without finished(); the device's action is aborted.
    void abort();
    bool isRunning() const;
    /// After authenticationRequired(): enter the current step again with the device's new
    /// credentials, or end the run with ErrorAuthentication.
    void retryStep();
    void failAuthentication();

    Step currentStep() const;
    /// Every step entered since the last start(), in order.
    QList<int> stepsEntered() const;
    CNeroviaDev::Error errorCode() const;
    /// What went wrong beyond the error code's own text; often empty.
    QString errorDetails() const;
    /// What failed, in one sentence, where the error's catalogue text would mislead (a
    /// bootloader that went silent is no device that did not answer its discovery); empty
    /// where the catalogue says it.
    QString failureSummary() const;
    /// The sentence for a failure in step with error; bootLoaderAsked: the device's bootloader
    /// asked for an address in that run.
    static QString failureSummary(int step, CNeroviaDev::Error error, bool bootLoaderAsked);
    /// The backup of this run on disk (saved, or being restored); invalid without one.
    CConfigBackup diskBackup() const;
    /// Whether the last upgrade got as far as the device's new software: a failure from then
    /// on leaves the new software running and the configuration still to restore.
    bool reachedRestore() const;
    /// The build the device runs after this run's upgrade: the image's version once the new
    /// software answered, what its INFO tells once it told; empty before (and in a restore or
    /// a backup).
    QString installedBuild() const;
    /// The temporary address the run works over, on the device's port; the null address where
    /// the port has one of its own.
    CIpAddress temporaryAddress() const;
    QString temporaryAddressPort() const;
    int taskValue() const;
    int taskTotal() const;
    /// False once a run has entered StepStartUpgrade.
    bool isFirstRun() const;

    QString userIni() const;
    QString ispDef() const;
    /// The listed configuration files with their content: (name, content).
    QList<QPair<QString, QString>> configFiles() const;
    QStringList languages() const;

    /// The file name of a language file for a board and an image version; empty when either
    /// is too short or the code is not a plain language code.
    static QString languageFileName(
        const QString &board, const QString &version, const QString &code);

Q_SIGNALS:
    void stepEntered(int step);
    void stepDone(int step);
    void stepFailed(int step);
    void taskTotalChanged(int total);
    void taskValueChanged(int value);
    /// The device refused the credentials after its restart (the restored configuration may
    /// have changed them). The run waits for retryStep() or failAuthentication().
    void authenticationRequired();
    /// The run gave the device's port, which had no IPv4 address, a temporary one.
    void temporaryAddressGiven(const QString &port, const CIpAddress &address);
    /// The run is over: error ErrorNone and step StepNone on success, else the error and the
    /// step that failed.
    void finished(CNeroviaDev::Error error, int step);

private:
    Q_DISABLE_COPY(CUpgradeSession)
    friend class CUpgradeSessionPrivate;
    std::unique_ptr<CUpgradeSessionPrivate> const d;
};

#endif // UPGRADESESSION_H
