/*
 * Builds the upgrade progress page in code: six rows, each a picture beside a text, above one bar
 * for the current task and one for the total. The constructor creates the widgets, arranges the
 * rows through rowPicture() and rowLabel(), and connects the page's signals. The slots behind them
 * are empty virtuals, so running an upgrade is left to a subclass.
 */
#include "pageupgrade.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CPageUpgrade::CPageUpgrade(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageUpgrade")
{
    using WizardHelpers::makeLabel;
    setMinimumSize(500, 330);
    setTitle(tr("Software Upgrade"));
    setSubTitle(tr("Please wait while the Wizard completes the following actions."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));

    TextLabel9 = makeLabel(
        this, "TextLabel9", tr("Nerovia upgrade progress (this may take some minutes):"));
    // The pictures start without content; a subclass sets them as its steps proceed.
    imgDiscover = makeLabel(this, "imgDiscover", QString());
    labelDiscover = makeLabel(this, "labelDiscover", tr("The device is being detected."));
    imgGetConfig = makeLabel(this, "imgGetConfig", QString());
    labelGetConfig = makeLabel(
        this, "labelGetConfig", tr("A backup of your current configuration is being made."));
    imgWaitForBootLoader = makeLabel(this, "imgWaitForBootLoader", QString());
    labelWaitForBootLoader
        = makeLabel(this, "labelWaitForBootLoader", tr("The device is starting upgrade mode."));
    imgTransferImage = makeLabel(this, "imgTransferImage", QString());
    labelTransferImage = makeLabel(
        this, "labelTransferImage", tr("The new system software is being transferred."));
    imgFlashImage = makeLabel(this, "imgFlashImage", QString());
    labelFlashImage = makeLabel(
        this, "labelFlashImage", tr("The new system software is being installed on the device."));
    imgPutConfig = makeLabel(this, "imgPutConfig", QString());
    labelPutConfig
        = makeLabel(this, "labelPutConfig", tr("You current configuration is being restored."));
    TextLabel2 = makeLabel(this, "TextLabel2", tr("Task:"));
    progressBarDetail = new QProgressBar(this);
    progressBarDetail->setObjectName(QStringLiteral("progressBarDetail"));
    progressBarDetail->setAlignment(Qt::AlignCenter);
    TextLabel1 = makeLabel(this, "TextLabel1", tr("Total:"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setAlignment(Qt::AlignCenter);

    auto *rows = new QGridLayout;
    // The row accessors return the members created above, so this loop must come after all twelve
    // labels exist. It uses their results unchecked because each index is in range.
    for (int row = 0; row < RowCount; ++row) {
        // A fixed size keeps the texts aligned while a picture is still empty.
        rowPicture(row)->setFixedSize(16, 16);
        rows->addWidget(rowPicture(row), row, 0);
        rows->addWidget(rowLabel(row), row, 1);
    }
    rows->setColumnStretch(1, 1);
    QVBoxLayout *layout = contentLayout();
    layout->addWidget(TextLabel9);
    layout->addLayout(rows);
    // The stretch takes spare height, which keeps the rows at the top and the bars at the bottom.
    layout->addStretch(1);
    layout->addWidget(TextLabel2);
    layout->addWidget(progressBarDetail);
    layout->addWidget(TextLabel1);
    layout->addWidget(progressBar);

    // The slots are virtual, so an override in a subclass is called through these connections.
    connect(this, &CWizardPage::setActive, this, &CPageUpgrade::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageUpgrade::killActive);
    connect(this, &CWizardPage::wizardCanceled, this, &CPageUpgrade::wizardCanceled);
}

CPageUpgrade::~CPageUpgrade() = default;

QLabel *CPageUpgrade::rowPicture(int row) const
{
    // The order must match the Row enum, since a row number is used directly as the index: 3 is
    // RowTransferImage and gives imgTransferImage.
    QLabel *const pictures[RowCount] = {imgDiscover, imgGetConfig, imgWaitForBootLoader,
        imgTransferImage, imgFlashImage, imgPutConfig};
    // A row outside 0 to 5 gives null, so callers with an unchecked number must test the result.
    return row >= 0 && row < RowCount ? pictures[row] : nullptr;
}

QLabel *CPageUpgrade::rowLabel(int row) const
{
    // Same order as in rowPicture(), or a picture would stand beside another row's text.
    QLabel *const labels[RowCount] = {labelDiscover, labelGetConfig, labelWaitForBootLoader,
        labelTransferImage, labelFlashImage, labelPutConfig};
    return row >= 0 && row < RowCount ? labels[row] : nullptr;
}

void CPageUpgrade::setActive() { }

void CPageUpgrade::killActive() { }

void CPageUpgrade::wizardCanceled() { }
