#ifndef PAGELICENSEIMPL_H
#define PAGELICENSEIMPL_H

#include "ui_pagelicense.h"

/// Shows the agreement once per program version and user: an acceptance is remembered in the
/// user's settings under the program's version.
class CPageLicenseImpl : public CWizardPageInterior, private Ui::CPageLicense
{
    Q_OBJECT

public:
    explicit CPageLicenseImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageLicenseImpl() override;

    /// The agreement in the language given, the built-in English one without a file.
    static QString agreementText(const QString &language, const QString &resourceDir);
    /// The settings key of the acceptance.
    static QString settingsKey();

private Q_SLOTS:
    void setActive();
    void wizardNext();

private:
    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageLicenseImpl)
};

#endif // PAGELICENSEIMPL_H
