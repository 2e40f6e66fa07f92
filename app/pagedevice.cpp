/*
 * Builds the page by hand: it creates the widgets with placeholder texts, arranges them as a grid
 * of captions and values with an info row and a button row below, then connects the page signals
 * to virtual slots. Those slots are empty here, so the placeholders stay until a subclass or a
 * caller sets real texts. Widgets have to exist before the layout code runs, as the row table
 * copies their pointers.
 */
#include "pagedevice.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

CPageDevice::CPageDevice(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageDevice")
{
    using WizardHelpers::makeLabel;
    setMinimumSize(500, 330);
    setTitle(tr("Detected device"));
    setSubTitle(tr("The Wizard detected the following Nerovia device."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));

    TextLabel1 = makeLabel(this, "TextLabel1", tr("The following device was found:"));
    TextLabel4 = makeLabel(this, "TextLabel4", tr("Name:"));
    labelName = makeLabel(this, "labelName", tr("<name>"));
    TextLabel5 = makeLabel(this, "TextLabel5", tr("Serial Number:"));
    labelSerialNo = makeLabel(this, "labelSerialNo", tr("<serialNo>"));
    TextLabel7 = makeLabel(this, "TextLabel7", tr("IP Address:"));
    labelIpAddress = makeLabel(this, "labelIpAddress", tr("<ipaddress>"));
    TextLabel9 = makeLabel(this, "TextLabel9", tr("Board:"));
    labelBoard = makeLabel(this, "labelBoard", tr("<board>"));
    TextLabel8 = makeLabel(this, "TextLabel8", tr("Version:"));
    labelVersion = makeLabel(this, "labelVersion", tr("<version>"));
    // Plain text shows a value that contains markup as it is, and keeps the angle brackets of the
    // placeholders visible.
    for (QLabel *label : {labelName, labelSerialNo, labelIpAddress, labelBoard, labelVersion})
        label->setTextFormat(Qt::PlainText);
    labelConfigName = makeLabel(this, "labelConfigName", tr("Info:"));
    // A text edit rather than a label, so that a long configuration can scroll. The settings below
    // make it read-only and frameless, so it looks like the labels around it.
    labelConfig = new QTextEdit(this);
    labelConfig->setObjectName(QStringLiteral("labelConfig"));
    labelConfig->setReadOnly(true);
    labelConfig->setAcceptRichText(false);
    labelConfig->setFrameStyle(QFrame::NoFrame);
    labelConfig->setPlainText(tr("<config>"));
    QPalette palette = labelConfig->palette();
    // A text edit paints its background with the Base colour; giving it the page's Window colour
    // makes the field blend in.
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    labelConfig->setPalette(palette);
    imgExclamation = makeLabel(this, "imgExclamation", QString());
    imgExclamation->setPixmap(CMyWizard::picture(QStringLiteral("exclamation_icon16x16.png")));
    labelInfo = makeLabel(this, "labelInfo",
        tr("The device is in kernel mode, only limited information is available."));
    // The icon and its text start hidden as a pair, since the message holds only for a device in
    // kernel mode.
    imgExclamation->hide();
    labelInfo->hide();
    btnDetails = new QPushButton(tr("Details"), this);
    btnDetails->setObjectName(QStringLiteral("btnDetails"));
    // In a dialog a push button is auto-default, so Enter could open the details instead of going
    // on to the next page.
    btnDetails->setAutoDefault(false);
    labelContinue = makeLabel(this, "labelContinue", tr("To continue, click Next."));

    auto *grid = new QGridLayout;
    // The position in this list is the grid row. The configuration has to stay last, because the
    // last row is the one that gets the spare height.
    const QList<QPair<QLabel *, QWidget *>> rows
        = {{TextLabel4, labelName}, {TextLabel5, labelSerialNo}, {TextLabel7, labelIpAddress},
            {TextLabel9, labelBoard}, {TextLabel8, labelVersion}, {labelConfigName, labelConfig}};
    for (int i = 0; i < rows.size(); ++i) {
        // Top alignment keeps a caption level with the first line of a value that is several lines
        // high.
        rows.at(i).first->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(rows.at(i).first, i, 0);
        grid->addWidget(rows.at(i).second, i, 1);
    }
    grid->setColumnStretch(1, 1);
    // With six rows this stretches row 5, the text edit.
    grid->setRowStretch(rows.size() - 1, 1);
    auto *info = new QHBoxLayout;
    info->addWidget(imgExclamation);
    info->addWidget(labelInfo, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(labelContinue, 1);
    bottom->addWidget(btnDetails);

    QVBoxLayout *layout = contentLayout();
    layout->addWidget(TextLabel1);
    layout->addLayout(grid, 1);
    layout->addLayout(info);
    layout->addLayout(bottom);

    // Pointers to virtual members dispatch at call time, so these connections reach the override
    // in a subclass. Connecting the override again there would run it twice for each signal.
    connect(this, &CWizardPage::setActive, this, &CPageDevice::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageDevice::killActive);
    connect(btnDetails, &QPushButton::clicked, this, &CPageDevice::btnDetails_clicked);
}

CPageDevice::~CPageDevice() = default;

void CPageDevice::setActive() { }

void CPageDevice::killActive() { }

void CPageDevice::btnDetails_clicked() { }
