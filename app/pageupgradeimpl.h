#ifndef PAGEUPGRADEIMPL_H
#define PAGEUPGRADEIMPL_H

#include "neroviadev.h"
#include "ui_pageupgrade.h"
#include "upgradepreflight.h"
#include "upgradesession.h"

#include <QList>

#include <memory>

class CFleetUpgrade;
class CPageUpgradeImplPrivate;

/// Shows the upgrade of the wizard's device: the page runs a CUpgradeSession and turns its
/// steps into the task rows and bars. The outcome goes to the wizard (result and step), which
/// then moves on.
///
/// Several chosen devices (expert mode) are upgraded together by one CFleetUpgrade: the page
/// then lists one row per device (its name, step, progress and result) instead of the task
/// rows, and hands each device's result to the wizard.
class CPageUpgradeImpl : public CWizardPageInterior, private Ui::CPageUpgrade
{
    Q_OBJECT

public:
    static constexpr int PasswordDelayMs = 100;

    explicit CPageUpgradeImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageUpgradeImpl() override;

    int currentStep() const;
    /// Every step entered since the last activation, in order.
    QList<int> stepsEntered() const;
    CNeroviaDev::Error errorCode() const;
    const CUpgradeSession &session() const;
    /// The next activation only puts this saved configuration back on the device.
    void setRestore(const CConfigBackup &backup);

    /// The picture and the text of a task row (CUpgradeSession::Row).
    QLabel *rowPicture(int row) const;
    QLabel *rowLabel(int row) const;

    /// The run of several devices since the last activation; null for one device.
    const CFleetUpgrade *fleet() const;
    /// Why a run of several leaves a device as it is, in the user's words.
    static QString refusalText(CUpgradePreflight::Refusal refusal, const CNeroviaDev &device);

private Q_SLOTS:
    void setActive();
    void killActive();
    void wizardCanceled();
    void slotAuthenticationFailed();
    void slotAuthenticated();
    void askAuthentication();

private:
    CUpgradeSession &mutableSession();
    void startFleet();
    void showFleetRows(const QList<CNeroviaDev> &devices);
    void updateFleetRow(int index, bool stepChanged = false);
    void countFleetRowDone(int index, int step);
    QString fleetStepText(int index) const;
    QString fleetResultText(int index) const;
    bool fleetSucceeded(int index) const;
    void slotFleetFinished();
    void askFleetAuthentication(int index, bool inSession);
    void askNextFleetPassword();
    void slotStepEntered(int step);
    void slotStepDone(int step);
    void slotStepFailed(int step);
    void slotFinished(CNeroviaDev::Error error, int step);
    void slotAuthenticationRequired();
    void setRowState(int row, const QString &state);
    void showArrow(int step);
    void showDone(int step);
    void showFailed(int step);

    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageUpgradeImpl)
    std::unique_ptr<CPageUpgradeImplPrivate> const d;
};

#endif // PAGEUPGRADEIMPL_H
