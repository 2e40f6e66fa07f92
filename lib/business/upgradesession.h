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

class CBootLoaderImage;
class CUpgradeSessionPrivate;

/// The upgrade of one device as a chain of steps: find it, back up its configuration, start
/// the upgrade, follow the transfer and the restart, put the configuration back and read its
/// information again. No widget: the wizard's upgrade page and the console show its signals.
///
/// The order of the steps is a pure function of a few facts (nextStep()); what a step does is
/// described by its row in the step table (stepInfo()). start() begins a run; it ends with
/// exactly one finished() signal, unless abort() ends it first. The session does not own the
/// device or the image; both must outlive the run.
class CUpgradeSession : public CObject
{
    Q_OBJECT

public:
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

    /// What entering a step does when it has nothing to work on.
    enum Entry {
        EntryCall, ///< asks the device and waits for its answer
        EntrySkip, ///< completes the step a moment later with no device call
        EntrySkipNow ///< completes the step at once
    };
    Q_ENUM(Entry)

    /// The facts that decide the order of the steps and what each one has to do.
    struct Facts
    {
        bool operational = true;
        /// No upgrade has been started by this session before.
        bool firstRun = true;
        bool backup = true;
        /// Only put a saved configuration back: no backup, no upgrade.
        bool restoreOnly = false;
        /// Only save the configuration: no upgrade, no restore.
        bool backupOnly = false;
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

    struct StepInfo
    {
        Step step;
        Row row;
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

    static const StepInfo &stepInfo(int step);
    /// The step after from; StepNone after StepDone (the run is over).
    static Step nextStep(Step from, const Facts &facts);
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

    /// Starts a run at StepDetect. False when a run is going on or there is no device.
    bool start();
    /// Starts a run that only puts a saved configuration back: detect, the restore steps,
    /// INFO. On success the backup is marked restored.
    bool startRestore(const CConfigBackup &backup);
    /// Starts a run that only saves the device's configuration below the backup root: detect,
    /// the backup steps, the save. Even without files a backup is written.
    bool startBackup();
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
    /// The backup of this run on disk (saved, or being restored); invalid without one.
    CConfigBackup diskBackup() const;
    /// Whether the last upgrade got as far as the device's new software: a failure from then
    /// on leaves the new software running and the configuration still to restore.
    bool reachedRestore() const;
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
    /// The run is over: error ErrorNone and step StepNone on success, else the error and the
    /// step that failed.
    void finished(CNeroviaDev::Error error, int step);

private:
    Q_DISABLE_COPY(CUpgradeSession)
    friend class CUpgradeSessionPrivate;
    std::unique_ptr<CUpgradeSessionPrivate> const d;
};

#endif // UPGRADESESSION_H
