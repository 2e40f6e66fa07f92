#include "wizardpagecompletion.h"

#include "picture.h"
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
          tr("You have successfull completed the Sample Wizard.")))
{
    setStyleLabels(d->labelTitle, d->labelSubTitle, d->labelImage);
    setDefaultFlags(true, true, true, false, true);
    setAppropriate(true);
    CWizardPage::setPixmap(CPicture::pixmap(QStringLiteral("wizardwelcome"), QSize(164, 314)));
    d->setIcon(CPicture::pixmap(QStringLiteral("wizardicon"), QSize(50, 50)));
}

CWizardPageCompletion::~CWizardPageCompletion() = default;

QPixmap CWizardPageCompletion::icon() const
{
    return d->labelIcon->pixmap();
}

QVBoxLayout *CWizardPageCompletion::contentLayout() const
{
    return d->contentLayout;
}

void CWizardPageCompletion::setIcon(const QPixmap &icon)
{
    d->setIcon(icon);
}
