/*
 * Fills the greeting page from the generated form and adds a version line when the application
 * reports a prerelease; the setters can replace the texts and the logo later.
 */
#include "pagewelcomeimpl.h"

#include "application.h"

#include <QLabel>

CPageWelcomeImpl::CPageWelcomeImpl(QWidget *parent, const char *name)
    : CWizardPageWelcome(parent, name)
{
    // Creates pageContent and the labels, so it must come before their first use below.
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    CApplication *app = CApplication::instance();
    if (app && app->isPrerelease()) {
        // Version "2.1" reads "Prerelease: R2.1".
        labelPrerelease->setText(tr("Prerelease: R") + app->version());
        labelPrerelease->show();
    }
}

CPageWelcomeImpl::~CPageWelcomeImpl() = default;

void CPageWelcomeImpl::setProductPixmap(const QPixmap &pixmap)
{
    PixmapLabel1->setPixmap(pixmap);
}

void CPageWelcomeImpl::setTitle(const QString &title)
{
    if (title != QLatin1String("default"))
        CWizardPageWelcome::setTitle(title);
}

void CPageWelcomeImpl::setSubTitle(const QString &subTitle)
{
    if (subTitle != QLatin1String("default"))
        CWizardPageWelcome::setSubTitle(subTitle);
}
