/*
 * Builds the summary page before the upgrade: a read-only settings view, a help label and a
 * confirmation box. Next starts out disabled. Activation, Next and a click on the box are
 * connected to virtual slots that are empty here and can be overridden.
 */
#include "pageoverview.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QCheckBox>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

CPageOverview::CPageOverview(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageOverview")
{
    setMinimumSize(500, 330);
    setTitle(tr("Start Upgrade"));
    setSubTitle(tr("Review settings before upgrading the software of your Nerovia."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));
    setEnabledNext(false);

    TextLabel7 = WizardHelpers::makeLabel(this, "TextLabel7", tr("Settings:"));
    editSettings = new QTextEdit(this);
    editSettings->setObjectName(QStringLiteral("editSettings"));
    editSettings->setReadOnly(true);
    QPalette palette = editSettings->palette();
    // The view takes the window's colour, so it does not look editable.
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    editSettings->setPalette(palette);
    labelHelp = WizardHelpers::makeLabel(this, "labelHelp", QString());
    labelHelp->setWordWrap(true);
    btnIAgree = new QCheckBox(tr("Yes, I am sure."), this);
    btnIAgree->setObjectName(QStringLiteral("btnIAgree"));

    QVBoxLayout *layout = contentLayout();
    layout->addWidget(TextLabel7);
    layout->addWidget(editSettings, 1);
    layout->addWidget(labelHelp);
    layout->addWidget(btnIAgree);

    connect(this, &CWizardPage::setActive, this, &CPageOverview::setActive);
    connect(this, &CWizardPage::wizardNext, this, &CPageOverview::wizardNext);
    // clicked is emitted for the user's clicks but not for setChecked(), so changing the box in
    // code does not reach the slot.
    connect(btnIAgree, &QCheckBox::clicked, this, &CPageOverview::btnIAgree_clicked);
}

CPageOverview::~CPageOverview() = default;

void CPageOverview::btnIAgree_clicked() { }

void CPageOverview::setActive() { }

void CPageOverview::wizardNext() { }
