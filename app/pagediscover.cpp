/*
 * Builds the search page by hand, with its texts above and below a progress bar, and connects the
 * page signals to virtual slots that are empty here. Nothing in this class starts a search or
 * moves the bar; that is left to a subclass.
 */
#include "pagediscover.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CPageDiscover::CPageDiscover(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageDiscover")
{
    setMinimumSize(500, 330);
    setTitle(tr("Nerovia Detection"));
    setSubTitle(tr("The Wizard is searching for your Nerovia on the network."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));
    // Next starts disabled and this class does not enable it again, so the user cannot go on
    // before a search has ended.
    setEnabledNext(false);

    TextLabel1 = WizardHelpers::makeLabel(
        this, "TextLabel1", tr("This detection process may take several seconds."));
    TextLabel2 = WizardHelpers::makeLabel(this, "TextLabel2", tr("Searching for device(s)..."));
    progressDiscover = new QProgressBar(this);
    progressDiscover->setObjectName(QStringLiteral("progressDiscover"));
    progressDiscover->setTextVisible(false);
    labelRemark = WizardHelpers::makeLabel(
        this, "labelRemark", tr("Remark: Waiting for TCP/IP initialization"));

    QVBoxLayout *layout = contentLayout();
    layout->addWidget(TextLabel1);
    layout->addSpacing(20);
    layout->addWidget(TextLabel2);
    layout->addWidget(progressDiscover);
    layout->addWidget(labelRemark);
    layout->addStretch(1);

    // The slots are virtual, so an override is called through these connections without being
    // connected again.
    connect(this, &CWizardPage::setActive, this, &CPageDiscover::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageDiscover::killActive);
    connect(this, &CWizardPage::wizardBack, this, &CPageDiscover::wizardBack);
}

CPageDiscover::~CPageDiscover() = default;

void CPageDiscover::setActive() { }

void CPageDiscover::killActive() { }

void CPageDiscover::wizardBack() { }
