/*
 * Builds a closing page out of the welcome page's look, with texts and button flags of its own.
 */
#include "wizardpagecompletion.h"

#include "wizardpagewelcome_p.h"

#include <QLabel>

class CWizardPageCompletionPrivate : public CWizardPageWelcomePrivate
{
public:
    using CWizardPageWelcomePrivate::CWizardPageWelcomePrivate;
};

CWizardPageCompletion::CWizardPageCompletion(
    QWidget *parent, const char *name, Qt::WindowFlags flags)
    : CWizardPage(parent, name, flags)
    , d(new CWizardPageCompletionPrivate(this, tr("Completing the Sample Setup Wizard"),
          tr("You have successfully completed the Sample Wizard.")))
{
    setStyleLabels(d->labelTitle, d->labelSubTitle, d->labelImage);
    // In the order back, next, finish, help, cancel: all but Help are enabled, so the page offers
    // Next as well as Finish.
    setDefaultFlags(true, true, true, false, true);
    setAppropriate(true);
    setBuiltInPicture(d->labelImage, QStringLiteral("wizardwelcome"), QSize(164, 314));
    setBuiltInPicture(d->labelIcon, QStringLiteral("wizardicon"), QSize(50, 50));
}

CWizardPageCompletion::~CWizardPageCompletion() = default;

QPixmap CWizardPageCompletion::icon() const
{
    // Without this, a caller asking before the page is polished would get an empty icon.
    drawBuiltInPicture(d->labelIcon);
    return d->labelIcon->pixmap();
}

QVBoxLayout *CWizardPageCompletion::contentLayout() const
{
    return d->contentLayout;
}

void CWizardPageCompletion::setIcon(const QPixmap &icon)
{
    forgetBuiltInPicture(d->labelIcon);
    d->setIcon(icon);
}
