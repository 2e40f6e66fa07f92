#include "pagewelcomeimpl.h"

#include "application.h"

#include <QLabel>

CPageWelcomeImpl::CPageWelcomeImpl(QWidget *parent, const char *name)
    : CPageWelcome(parent, name)
{
    CApplication *app = CApplication::instance();
    if (app && app->isPrerelease()) {
        labelPrerelease->setText(tr("Prerelease: R") + app->version());
        labelPrerelease->show();
    }
}

CPageWelcomeImpl::~CPageWelcomeImpl() = default;
