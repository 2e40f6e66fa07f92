#ifndef PAGEOVERVIEWIMPL_H
#define PAGEOVERVIEWIMPL_H

#include "ui_pageoverview.h"

#include <memory>

class CMyWizard;
class CPageOverviewImplPrivate;
class CRichTextTable;

/// Sums up device and image, says what becomes of the configuration, and asks for an explicit
/// confirmation when the choice is unusual. Several chosen devices are listed each with what
/// it runs and whether the run will leave it as it is.
class CPageOverviewImpl : public CWizardPageInterior, private Ui::CPageOverview
{
    Q_OBJECT

public:
    explicit CPageOverviewImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageOverviewImpl() override;

    QString confirmedVersion() const;
    /// The download ports cannot be had on the device's interface: Next stays closed.
    bool isUpgradeBlocked() const;
    bool canGoNext() override;

private Q_SLOTS:
    void btnIAgree_clicked();
    void setActive();
    void wizardNext();

private:
    static void addChosenRows(CRichTextTable *table, CMyWizard *wiz);
    static QString downloadBlocker(CMyWizard *wiz);

    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageOverviewImpl)
    std::unique_ptr<CPageOverviewImplPrivate> const d;
};

#endif // PAGEOVERVIEWIMPL_H
