#ifndef PAGEUPGRADEIMPL_H
#define PAGEUPGRADEIMPL_H

#include "neroviadev.h"
#include "ui_pageupgrade.h"
#include "upgradesession.h"

#include <QList>

#include <memory>

class CPageUpgradeImplPrivate;

/// Shows the upgrade of the wizard's device: the page runs a CUpgradeSession and turns its
/// steps into the task rows and bars. The outcome goes to the wizard (result and step), which
/// then moves on.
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

private Q_SLOTS:
    void setActive();
    void killActive();
    void wizardCanceled();
    void slotAuthenticationFailed();
    void slotAuthenticated();
    void askAuthentication();

private:
    CUpgradeSession &mutableSession();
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
