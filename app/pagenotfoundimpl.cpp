/*
 * Puts the generated form into the page and enables Next when the GuiTest property is set.
 */
#include "pagenotfoundimpl.h"

#include "appproperties.h"
#include "wizardhelpers_p.h"

CPageNotFoundImpl::CPageNotFoundImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        setEnabledNext(true);
}

CPageNotFoundImpl::~CPageNotFoundImpl() = default;
