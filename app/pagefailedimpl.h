#ifndef PAGEFAILEDIMPL_H
#define PAGEFAILEDIMPL_H

#include "mywizard.h"
#include "ui_pagefailed.h"

#include <QList>

/// Shows the error that stopped the upgrade and, for a device left in its bootloader, why it
/// stays there. After a run of several devices, lists each device with its result.
class CPageFailedImpl : public CWizardPageInterior, private Ui::CPageFailed
{
    Q_OBJECT

public:
    explicit CPageFailedImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageFailedImpl() override;

private Q_SLOTS:
    void setActive();

private:
    static QString logText(const QString &paragraph);
    void showSeveral(bool several);
    void showResults(const QList<CMyWizard::DeviceResult> &results, const QString &paragraph);
    void showError(CMyWizard *wiz, const QString &paragraph);

    friend class CPageTestAccess;
    // The heading of the form, shown unless the new software runs already.
    QString formHeading;
    Q_DISABLE_COPY(CPageFailedImpl)
};

#endif // PAGEFAILEDIMPL_H
