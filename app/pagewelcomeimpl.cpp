/*
 * Puts the form into the wizard's page frame and shows a product picture that suits the current
 * background. The picture as given stays in the private object, and the shown one is derived from
 * it at construction, when another picture is set and after a palette change. Title texts pass
 * through to the base class.
 */
#include "pagewelcomeimpl.h"

#include "application.h"
#include "picture.h"

#include <QEvent>
#include <QLabel>

class CPageWelcomeImplPrivate
{
public:
    // The product picture as given; the page shows it readable on its background.
    QPixmap product;
};

CPageWelcomeImpl::CPageWelcomeImpl(QWidget *parent, const char *name)
    : CWizardPageWelcome(parent, name)
    , d(new CPageWelcomeImplPrivate)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    // Taken from the form before showProduct() replaces it on the label; every later version
    // starts from this original, so repeated theme changes never adapt an already adapted picture.
    d->product = PixmapLabel1->pixmap();
    showProduct();
    CApplication *app = CApplication::instance();
    if (app && app->isPrerelease()) {
        labelPrerelease->setText(tr("Prerelease: R") + app->version());
        labelPrerelease->show();
    }
}

CPageWelcomeImpl::~CPageWelcomeImpl() = default;

void CPageWelcomeImpl::setProductPixmap(const QPixmap &pixmap)
{
    d->product = pixmap;
    showProduct();
}

void CPageWelcomeImpl::showProduct()
{
    // The page's own background is the theme's content colour (dark in a dark theme).
    PixmapLabel1->setPixmap(CPicture::readableOn(d->product, palette().color(QPalette::Window)));
}

void CPageWelcomeImpl::changeEvent(QEvent *event)
{
    CWizardPageWelcome::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showProduct();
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
