/*
 * Builds the greeting page in code as one column: logo, prerelease line, closing hint. The
 * constructor makes the labels first, so the setters can later replace the logo and the texts
 * without checking for null.
 */
#include "pagewelcome.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

CPageWelcome::CPageWelcome(QWidget *parent, const char *name)
    : CWizardPageWelcome(parent, name ? name : "CPageWelcome")
{
    setMinimumSize(500, 330);
    // Naming the base class calls its setters directly, so these built-in texts skip the "default"
    // test in this class's own overrides.
    CWizardPage::setTitle(tr("Welcome to the Nerovia Upgrade Wizard"));
    CWizardPage::setSubTitle(
        tr("This wizard will guide you through the software upgrade of the Nerovia."));
    setPixmap(CMyWizard::picture(QStringLiteral("leftUpgradeWizard.png")));
    setIcon(CMyWizard::picture(QStringLiteral("upgradeIconBig.png")));

    PixmapLabel1 = WizardHelpers::makeLabel(this, "PixmapLabel1", QString());
    PixmapLabel1->setPixmap(CMyWizard::picture(QStringLiteral("neroviaLogo.png")));
    PixmapLabel1->setScaledContents(false);
    PixmapLabel1->setAlignment(Qt::AlignCenter);

    // Stays empty and hidden until someone sets its text and shows it; while hidden, the layout
    // gives it no room.
    labelPrerelease = WizardHelpers::makeLabel(this, "labelPrerelease", QString());
    QFont font(QStringLiteral("Ms Sans Serif"), 12);
    font.setBold(true);
    labelPrerelease->setFont(font);
    labelPrerelease->hide();

    labelContinue = WizardHelpers::makeLabel(this, "labelContinue", tr("To continue, click Next."));

    // The two equal stretches share the spare height, which centres the logo and keeps the hint at
    // the bottom.
    QVBoxLayout *layout = contentLayout();
    layout->addStretch(1);
    layout->addWidget(PixmapLabel1);
    layout->addWidget(labelPrerelease);
    layout->addStretch(1);
    layout->addWidget(labelContinue);
}

CPageWelcome::~CPageWelcome() = default;

void CPageWelcome::setProductPixmap(const QPixmap &pixmap)
{
    PixmapLabel1->setPixmap(pixmap);
}

void CPageWelcome::setTitle(const QString &title)
{
    if (title != QLatin1String("default"))
        CWizardPageWelcome::setTitle(title);
}

void CPageWelcome::setSubTitle(const QString &subTitle)
{
    if (subTitle != QLatin1String("default"))
        CWizardPageWelcome::setSubTitle(subTitle);
}
