/*
 * Lays out the wizard's last page: the device's details, a warning row and the hint on how to
 * close. The detail labels start with placeholder text and the warning row starts hidden, so both
 * wait for code that fills them once the outcome is known. The constructor's last step ties
 * setActive(), which is empty here, to the page's signal of the same name.
 */
#include "pagecompletion.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CPageCompletion::CPageCompletion(QWidget *parent, const char *name)
    : CWizardPageCompletion(parent, name ? name : "CPageCompletion")
{
    using WizardHelpers::makeLabel;
    setMinimumSize(500, 330);
    setDefaultFlags(false, false, true, false, false);
    setPixmap(CMyWizard::picture(QStringLiteral("leftUpgradeWizard.png")));
    setIcon(CMyWizard::picture(QStringLiteral("upgradeIconBig.png")));
    setTitle(tr("Completing the Nerovia Upgrade Wizard"));
    setSubTitle(tr("You have successfully completed the upgrade of your Nerovia."));

    TextLabel1 = makeLabel(this, "TextLabel1", tr("Your Nerovia:"));
    TextLabel3 = makeLabel(this, "TextLabel3", tr("Name:"));
    labelName = makeLabel(this, "labelName", tr("<dumy>"));
    TextLabel2_2 = makeLabel(this, "TextLabel2_2", tr("Serial#:"));
    labelSerialNo = makeLabel(this, "labelSerialNo", tr("<dumy>"));
    TextLabel4 = makeLabel(this, "TextLabel4", tr("Version:"));
    labelVersion = makeLabel(this, "labelVersion", tr("<dumy>"));
    TextLabel4_2 = makeLabel(this, "TextLabel4_2", tr("Configuration:"));
    labelConfig = makeLabel(this, "labelConfig", tr("<dumy>"));
    // By default a label guesses whether its text is markup; these show their values literally,
    // even with angle brackets in them.
    for (QLabel *label : {labelName, labelSerialNo, labelVersion, labelConfig})
        label->setTextFormat(Qt::PlainText);
    labelContinue = makeLabel(this, "labelContinue", tr("To Close the Wizard, click Finish."));
    pixmapWarning = makeLabel(this, "pixmapWarning", QString());
    pixmapWarning->setPixmap(CMyWizard::picture(QStringLiteral("exclamation_icon16x16.png")));
    labelWarning = makeLabel(this, "labelWarning", QString());
    labelWarning->setWordWrap(true);
    // Hidden widgets take no room in the layout. Icon and text are separate, so both have to be
    // shown for a warning.
    pixmapWarning->hide();
    labelWarning->hide();

    auto *grid = new QGridLayout;
    const QList<QPair<QLabel *, QLabel *>> rows = {{TextLabel3, labelName},
        {TextLabel2_2, labelSerialNo}, {TextLabel4, labelVersion}, {TextLabel4_2, labelConfig}};
    for (int i = 0; i < rows.size(); ++i) {
        // Keeps the caption level with the first line when its value runs over several.
        rows.at(i).first->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(rows.at(i).first, i, 0);
        grid->addWidget(rows.at(i).second, i, 1);
    }
    // Spare width goes to the values, so the captions stay narrow.
    grid->setColumnStretch(1, 1);
    auto *warning = new QHBoxLayout;
    warning->addWidget(pixmapWarning, 0, Qt::AlignTop);
    warning->addWidget(labelWarning, 1);

    QVBoxLayout *layout = contentLayout();
    layout->addWidget(TextLabel1);
    layout->addLayout(grid);
    layout->addLayout(warning);
    // Takes the spare height and so pushes the closing hint to the bottom edge.
    layout->addStretch(1);
    layout->addWidget(labelContinue);

    connect(this, &CWizardPage::setActive, this, &CPageCompletion::setActive);
}

CPageCompletion::~CPageCompletion() = default;

void CPageCompletion::setActive() { }
