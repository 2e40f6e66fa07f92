#ifndef PAGEFAILEDIMPL_H
#define PAGEFAILEDIMPL_H

#include "ui_pagefailed.h"

/// Shows the error that stopped the upgrade and, for a device left in its bootloader, why it
/// stays there.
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

    friend class CPageTestAccess;
    // The heading of the form, shown unless the new software runs already.
    QString formHeading;
    Q_DISABLE_COPY(CPageFailedImpl)
};

#endif // PAGEFAILEDIMPL_H
