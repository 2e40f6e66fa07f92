/*
 * Builds the page for a search without a result: a warning icon with a bold heading, four numbered
 * checks in a grid and a hint to go back. Next starts out disabled, and the Back signal is
 * connected to a virtual slot that is empty here.
 */
#include "pagenotfound.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CPageNotFound::CPageNotFound(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageNotFound")
{
    setMinimumSize(500, 330);
    setTitle(tr("Detected device(s)"));
    setSubTitle(tr("The Wizard detected the following Nerovia device(s)."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));
    setEnabledNext(false);

    PixmapLabel1 = WizardHelpers::makeLabel(this, "PixmapLabel1", QString());
    PixmapLabel1->setPixmap(CMyWizard::picture(QStringLiteral("exclamation_icon32x32.png")));
    TextLabel1 = WizardHelpers::makeLabel(
        this, "TextLabel1", tr("The Wizard did not find any Nerovia device on your network."));
    // The font is copied and then changed, so the label keeps its family and size.
    QFont bold = TextLabel1->font();
    bold.setBold(true);
    TextLabel1->setFont(bold);
    TextLabel1->setWordWrap(true);
    TextLabel2 = WizardHelpers::makeLabel(this, "TextLabel2", tr("Please check the following:"));

    // Entry i belongs to numbers[i] below; both arrays and the loop have to keep the same count of
    // 4.
    const QString items[4] = {
        tr("That your device is correctly connected via the Ethernet cable."),
        tr("That your computer is directly connected to the device, i.e. check that no router "
           "or firewall is placed between your computer and the Nerovia. If any personal "
           "firewall software is running on your computer, please deactivate it during this "
           "upgrade."),
        tr("That the device is powered on and fully initialized. That your DSL line is "
           "connected correctly."),
        tr("That you have the Internet Protocol (TCP/IP) installed on your computer and that "
           "it is configured with a valid IP address."),
    };
    const QString numbers[4] = {tr("1."), tr("2."), tr("3."), tr("4.")};
    auto *grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        TextLabelNumber[i] = new QLabel(numbers[i], this);
        // Object names count from 1: i = 0 gives labelNumber1 and labelItem1.
        TextLabelNumber[i]->setObjectName(QStringLiteral("labelNumber%1").arg(i + 1));
        // Top alignment keeps the number level with the first line of a check that wraps.
        TextLabelNumber[i]->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        TextLabelItem[i] = new QLabel(items[i], this);
        TextLabelItem[i]->setObjectName(QStringLiteral("labelItem%1").arg(i + 1));
        TextLabelItem[i]->setWordWrap(true);
        grid->addWidget(TextLabelNumber[i], i, 0);
        grid->addWidget(TextLabelItem[i], i, 1);
    }
    // The text column takes the spare width, so the numbers stay narrow.
    grid->setColumnStretch(1, 1);
    TextLabel7 = WizardHelpers::makeLabel(this, "TextLabel7", tr("To retry, go back."));

    auto *head = new QHBoxLayout;
    head->addWidget(PixmapLabel1);
    head->addWidget(TextLabel1, 1);
    QVBoxLayout *layout = contentLayout();
    layout->addLayout(head);
    layout->addWidget(TextLabel2);
    layout->addLayout(grid);
    // Pushes the retry hint to the bottom of the page.
    layout->addStretch(1);
    layout->addWidget(TextLabel7);

    connect(this, &CWizardPage::wizardBack, this, &CPageNotFound::wizardBack);
}

CPageNotFound::~CPageNotFound() = default;

void CPageNotFound::wizardBack() { }
