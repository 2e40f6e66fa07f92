#ifndef PAGELICENSEIMPL_H
#define PAGELICENSEIMPL_H

#include "pagelicense.h"

/// Shows the agreement once per program version and user: an acceptance is remembered in the
/// user's settings under the program's version.
class CPageLicenseImpl : public CPageLicense
{
    Q_OBJECT

public:
    explicit CPageLicenseImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageLicenseImpl() override;

    /// The agreement in the language given, the built-in English one without a file.
    static QString agreementText(const QString &language, const QString &resourceDir);
    /// The settings key of the acceptance.
    static QString settingsKey();

public Q_SLOTS:
    void setActive() override;
    void wizardNext() override;

private:
    Q_DISABLE_COPY(CPageLicenseImpl)
};

#endif // PAGELICENSEIMPL_H
