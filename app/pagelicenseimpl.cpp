/*
 * Fills the licence page with the agreement text and remembers its acceptance. The constructor
 * picks the text by language and compares the stored version with the running one; on a match the
 * page is marked as not appropriate. Next stores the running version under the same settings key,
 * where a later construction of the page finds it.
 */
#include "pagelicenseimpl.h"

#include "application.h"
#include "settings.h"
#include "wizardhelpers_p.h"

#include <QDir>
#include <QFile>
#include <QTextEdit>

CPageLicenseImpl::CPageLicenseImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    WizardHelpers::showOnWindowBackground(editLicense);
    connect(this, &CWizardPage::setActive, this, &CPageLicenseImpl::setActive);
    connect(this, &CWizardPage::wizardNext, this, &CPageLicenseImpl::wizardNext);
    CApplication *app = CApplication::instance();
    editLicense->setPlainText(agreementText(
        app ? app->language() : QStringLiteral("en"), app ? app->resourceDir() : QString()));

    // Once accepted, the agreement is not shown again until the program's version changes.
    const QString version = app ? app->version() : QString();
    // With version 1.3 running, a stored 1.2 shows the page again and a stored 1.3 skips it. An
    // empty version is ruled out first, since it could equal an empty entry.
    if (!version.isEmpty() && CSettings().readEntry(settingsKey()) == version)
        setAppropriate(false);
}

CPageLicenseImpl::~CPageLicenseImpl() = default;

QString CPageLicenseImpl::agreementText(const QString &language, const QString &resourceDir)
{
    QString text;
    // English goes straight to the built-in text; for "de" the file is vantrelLicense_de.txt in
    // resourceDir.
    if (language != QLatin1String("en") && !resourceDir.isEmpty()) {
        // The language code names a file in the resource directory; it must stay a name.
        const QString name = QStringLiteral("vantrelLicense_") + language + QStringLiteral(".txt");
        if (!language.contains(QLatin1Char('/')) && !language.contains(QLatin1String(".."))) {
            QFile file(QDir(resourceDir).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text = QString::fromLocal8Bit(file.readAll());
        }
    }
    // A rejected language, a file that cannot be opened and an empty file all end up here.
    if (text.isEmpty()) {
        QFile builtIn(QStringLiteral(":/app/res/vantrelLicense_en.txt"));
        if (builtIn.open(QIODevice::ReadOnly))
            text = QString::fromLatin1(builtIn.readAll());
    }
    return text;
}

QString CPageLicenseImpl::settingsKey()
{
    CApplication *app = CApplication::instance();
    return (app ? app->settingsPath() : QStringLiteral("/Nerovia/UpgradeWizard/"))
        + QStringLiteral("/LicenseOK");
}

void CPageLicenseImpl::setActive()
{
    editLicense->setFocus();
}

void CPageLicenseImpl::wizardNext()
{
    CApplication *app = CApplication::instance();
    const QString version = app ? app->version() : QString();
    if (!version.isEmpty())
        CSettings().writeEntry(settingsKey(), version);
}
