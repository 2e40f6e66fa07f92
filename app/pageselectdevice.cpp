/*
 * Builds the page that lists the devices found: the device list on top, below it a box with the
 * configuration of the selected device and a button for details. The constructor creates and lays
 * out the widgets, then connects the page's signals and the button to virtual slots, which are
 * empty here and can be overridden.
 */
#include "pageselectdevice.h"

#include "deviceview.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CPageSelectDevice::CPageSelectDevice(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageSelectDevice")
{
    using WizardHelpers::makeLabel;
    setMinimumSize(500, 330);
    setTitle(tr("Detected devices"));
    setSubTitle(tr("The Wizard detected the following Nerovia devices."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));

    TextLabel3 = makeLabel(this, "TextLabel3", tr("Select a Nerovia device and continue."));
    deviceView = new CDeviceView(this, "deviceView");
    setViewColumns(deviceView);
    GroupBox1 = new QGroupBox(tr("Configuration"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    TextLabel4 = makeLabel(GroupBox1, "TextLabel4", tr("Current:"));
    labelConfig = makeLabel(GroupBox1, "labelConfig", tr("<dummy>"));
    // Plain text format stops Qt from guessing whether a string is rich text, so characters such
    // as < are shown as they are.
    labelConfig->setTextFormat(Qt::PlainText);
    labelLastConfigTitle = makeLabel(GroupBox1, "labelLastConfigTitle", tr("Last Configured:"));
    labelLastConfig = makeLabel(GroupBox1, "labelLastConfig", tr("<dummy>"));
    labelLastConfig->setTextFormat(Qt::PlainText);
    btnDetails = new QPushButton(tr("Device Details"), this);
    btnDetails->setObjectName(QStringLiteral("btnDetails"));
    // Keeps the button from becoming the dialog's default, which Enter would press.
    btnDetails->setAutoDefault(false);

    // Passing GroupBox1 makes this the layout of the box; the box itself joins the page through
    // the row below.
    auto *grid = new QGridLayout(GroupBox1);
    grid->addWidget(TextLabel4, 0, 0, Qt::AlignTop);
    grid->addWidget(labelConfig, 0, 1);
    grid->addWidget(labelLastConfigTitle, 1, 0);
    grid->addWidget(labelLastConfig, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(GroupBox1, 1);
    bottom->addWidget(btnDetails, 0, Qt::AlignBottom);

    QVBoxLayout *layout = contentLayout();
    layout->addWidget(TextLabel3);
    layout->addWidget(deviceView, 1);
    layout->addLayout(bottom);

    connect(this, &CWizardPage::setActive, this, &CPageSelectDevice::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageSelectDevice::killActive);
    connect(this, &CWizardPage::wizardBack, this, &CPageSelectDevice::wizardBack);
    connect(this, &CWizardPage::wizardNext, this, &CPageSelectDevice::wizardNext);
    connect(btnDetails, &QPushButton::clicked, this, &CPageSelectDevice::btnDetails_clicked);
}

CPageSelectDevice::~CPageSelectDevice() = default;

// The order of the titles is the order of the columns, so data filled in by column index has to
// follow it.
void CPageSelectDevice::setViewColumns(CDeviceView *view)
{
    view->setHeaderLabels(
        {tr("Name"), tr("Serial #"), tr("IP Address"), tr("Version"), tr("Board")});
}

void CPageSelectDevice::setActive() { }

void CPageSelectDevice::killActive() { }

void CPageSelectDevice::wizardBack() { }

void CPageSelectDevice::wizardNext() { }

void CPageSelectDevice::btnDetails_clicked() { }
