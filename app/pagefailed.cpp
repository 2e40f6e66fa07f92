/*
 * Builds the failure page by hand, with a warning icon beside a heading and the error text, and a
 * hint on retrying below. The error label holds a placeholder, and the activation slot is empty
 * here, so a subclass has to supply the real text.
 */
#include "pagefailed.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CPageFailed::CPageFailed(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageFailed")
{
    setMinimumSize(500, 330);
    setTitle(tr("Software Upgrade"));
    setSubTitle(tr("Please wait while the Wizard completes the following actions."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));
    // There is nothing to go on to after a failure; the user goes back or restarts.
    setEnabledNext(false);

    PixmapLabel1 = WizardHelpers::makeLabel(this, "PixmapLabel1", QString());
    PixmapLabel1->setPixmap(CMyWizard::picture(QStringLiteral("exclamation_icon32x32.png")));
    TextLabel2 = WizardHelpers::makeLabel(this, "TextLabel2",
        tr("The Wizard was unable to upgrade your Nerovia device.\nFollowing error occured:"));
    labelError = WizardHelpers::makeLabel(this, "labelError", tr("<dummy>"));
    // Error details may contain angle brackets or other markup, which must appear as written. Word
    // wrap keeps a long line from widening the page.
    labelError->setTextFormat(Qt::PlainText);
    labelError->setWordWrap(true);
    labelError->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    TextLabel1 = WizardHelpers::makeLabel(
        this, "TextLabel1", tr("To retry, go back or restart the Wizard."));

    auto *text = new QVBoxLayout;
    text->addWidget(TextLabel2);
    text->addWidget(labelError, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(PixmapLabel1, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    QVBoxLayout *layout = contentLayout();
    layout->addLayout(row, 1);
    layout->addWidget(TextLabel1);

    // The slot is virtual, so this also calls an override.
    connect(this, &CWizardPage::setActive, this, &CPageFailed::setActive);
}

CPageFailed::~CPageFailed() = default;

void CPageFailed::setActive() { }
