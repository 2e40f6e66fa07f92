#ifndef PAGEUPGRADEIMPL_H
#define PAGEUPGRADEIMPL_H

#include "neroviadev.h"
#include "pageupgrade.h"

#include <QList>

#include <memory>

class CPageUpgradeImplPrivate;

/// Runs the upgrade of the wizard's device as a chain of steps: find it, back up its
/// configuration, start the upgrade, follow the transfer and the restart, put the
/// configuration back. The outcome goes to the wizard (result and step), which then moves on.
class CPageUpgradeImpl : public CPageUpgrade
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

    static constexpr int TickMs = 500;
    static constexpr int StepDelayMs = 1000;
    static constexpr int PasswordDelayMs = 100;
    static constexpr int LanguageRetryMs = 10;
    static constexpr int DetectTimeoutMs = 0; // the device's default search time

    explicit CPageUpgradeImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageUpgradeImpl() override;

    int currentStep() const;
    /// Every step entered since the last activation, in order.
    QList<int> stepsEntered() const;
    CNeroviaDev::Error errorCode() const;

    /// The file name of a language file for a board and an image version; empty when either
    /// is too short or the code is not a plain language code.
    static QString languageFileName(
        const QString &board, const QString &version, const QString &code);

public Q_SLOTS:
    void setActive() override;
    void killActive() override;
    void wizardCanceled() override;
    void slotDeviceActionFailed(
        CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);
    void slotDeviceActionFinished(
        CNeroviaDev::Action action, const QString &result, const QByteArray &data);
    void slotDeviceActionProgress(CNeroviaDev::Action action, int done, int total);
    void slotDeviceFileTransferProgress(CNeroviaDev::State state, int done, int total);
    void slotDeviceStateChanged(CNeroviaDev::State state);
    void slotAuthenticationFailed();
    void slotAuthenticated();
    void gotoNextState();
    void completeCurState();
    void tickTimer_timeout();
    void askAuthentication();

private:
    void enterStep(int step);
    void showArrow(int step);
    void showDone(int step);
    void showFailed(int step);
    void setTaskProgress(int value);
    void setTaskTotal(int total);
    void writeBackup(const QString &name, const QString &text);
    bool uploadLanguage(const QString &code);
    /// Runs fn after ms unless the page was left or started again meanwhile.
    void later(int ms, void (CPageUpgradeImpl::*fn)());
    CNeroviaDev *device() const;

    Q_DISABLE_COPY(CPageUpgradeImpl)
    std::unique_ptr<CPageUpgradeImplPrivate> const d;
};

#endif // PAGEUPGRADEIMPL_H
