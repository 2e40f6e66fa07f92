#include "pagenotfoundimpl.h"

#include "wizardhelpers_p.h"

CPageNotFoundImpl::CPageNotFoundImpl(QWidget *parent, const char *name)
    : CPageNotFound(parent, name)
{
    if (WizardHelpers::hasProperty("GuiTest"))
        setEnabledNext(true);
}

CPageNotFoundImpl::~CPageNotFoundImpl() = default;
