#include "pagefailedimpl.h"

#include "devwizard.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QLabel>

CPageFailedImpl::CPageFailedImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    connect(this, &CWizardPage::setActive, this, &CPageFailedImpl::setActive);
}

CPageFailedImpl::~CPageFailedImpl() = default;

void CPageFailedImpl::setActive()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    const CDevWizard device(wiz->selectedDevice());
    QString text = CDevWizard::errorText(wiz->upgradeResult()) + QStringLiteral("\r\n\r\n");
    if (!device.isOperational())
        text += QLatin1Char('\t') + device.bootLoaderReasons(QStringLiteral("\r\n\t"));
    labelError->setText(text);
    if (WizardHelpers::hasProperty("GuiTest"))
        setEnabledNext(true);
}
