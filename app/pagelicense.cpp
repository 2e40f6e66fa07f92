/*
 * Builds the licence page in code: an introductory line, a read-only text area and the question,
 * with Next and Cancel relabelled as Yes and No. The constructor connects the page's activation
 * and Next signals to virtual slots that do nothing here, so a subclass can override them without
 * connecting again.
 */
#include "pagelicense.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

CPageLicense::CPageLicense(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageLicense")
{
    setMinimumSize(500, 330);
    setTitle(tr("Software License Agreement for Nerovia"));
    setSubTitle(QString());
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));
    setTextButtonNext(tr("&Yes"));
    setTextButtonCancel(tr("&No"));

    TextLabel1 = WizardHelpers::makeLabel(
        this, "TextLabel1", tr("Press the Page Down key to see the rest of the agreement."));
    editLicense = new QTextEdit(this);
    editLicense->setObjectName(QStringLiteral("editLicense"));
    editLicense->setReadOnly(true);
    editLicense->setAcceptRichText(false);
    QPalette palette = editLicense->palette();
    // On the window's own colour, the read-only text does not look like an input field.
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    editLicense->setPalette(palette);
    TextLabel3 = WizardHelpers::makeLabel(this, "TextLabel3",
        tr("Do you accept all terms of the preceding License Agreement? If you choose No, the "
           "setup will close. To run the Nerovia Upgrade Wizard, you must accept this "
           "agreement."));
    TextLabel3->setWordWrap(true);

    QVBoxLayout *layout = contentLayout();
    layout->addWidget(TextLabel1);
    layout->addWidget(editLicense, 1);
    layout->addWidget(TextLabel3);

    // The signals are named through CWizardPage because the slots of the same names hide them in
    // this class.
    connect(this, &CWizardPage::setActive, this, &CPageLicense::setActive);
    connect(this, &CWizardPage::wizardNext, this, &CPageLicense::wizardNext);
}

CPageLicense::~CPageLicense() = default;

void CPageLicense::setActive() { }

void CPageLicense::wizardNext() { }
