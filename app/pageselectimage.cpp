/*
 * Builds the image choice page in code: a device line, a six-column list, a warning and the Have
 * Disk button. The constructor creates the widgets first, then lays them out, then connects the
 * page's signals to slots of the same names. Those slots are virtual and empty here, so the class
 * gives the look and a subclass supplies the behaviour.
 */
#include "pageselectimage.h"

#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CPageSelectImage::CPageSelectImage(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name ? name : "CPageSelectImage")
{
    using WizardHelpers::makeLabel;
    setMinimumSize(500, 330);
    setTitle(tr("Software Image"));
    setSubTitle(tr("Specify which system software you want to transfer to the Nerovia."));
    setPixmap(CMyWizard::picture(QStringLiteral("upgradeIcon.png")));
    // Next stays off until a subclass finds something that can be chosen.
    setEnabledNext(false);

    TextLabel1_2 = makeLabel(this, "TextLabel1_2", tr("Device:"));
    labelDevice = makeLabel(this, "labelDevice", QString());
    labelDevice->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Plain text keeps markup characters in a device's name from being rendered as rich text.
    labelDevice->setTextFormat(Qt::PlainText);
    TextLabel1 = makeLabel(this, "TextLabel1", tr("Select the system software and continue."));
    listBuilds = new QTreeWidget(this);
    listBuilds->setObjectName(QStringLiteral("listBuilds"));
    listBuilds->setRootIsDecorated(false);
    listBuilds->setHeaderLabels(
        {tr("File"), tr("Board"), tr("Version"), tr("Config"), tr("Date"), tr("Remark")});
    btnHaveDisk = new QPushButton(tr("Have Disk..."), this);
    btnHaveDisk->setObjectName(QStringLiteral("btnHaveDisk"));
    // Without this, Enter could press Have Disk when the page sits in a dialog.
    btnHaveDisk->setAutoDefault(false);
    labelWarning = makeLabel(this, "labelWarning",
        tr("There are no system software files found for your device.\nIf you want to specify "
           "another file, click Have Disk."));

    auto *device = new QHBoxLayout;
    device->addWidget(TextLabel1_2);
    device->addWidget(labelDevice, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(labelWarning, 1);
    bottom->addWidget(btnHaveDisk, 0, Qt::AlignTop);
    QVBoxLayout *layout = contentLayout();
    layout->addLayout(device);
    layout->addWidget(TextLabel1);
    layout->addWidget(listBuilds, 1);
    layout->addLayout(bottom);

    // The signal is named through CWizardPage because the slot of the same name hides it here. A
    // pointer to a virtual member is dispatched at call time, so an override in a subclass runs
    // without a connection of its own.
    connect(this, &CWizardPage::setActive, this, &CPageSelectImage::setActive);
    connect(this, &CWizardPage::wizardBack, this, &CPageSelectImage::wizardBack);
    connect(this, &CWizardPage::wizardNext, this, &CPageSelectImage::wizardNext);
    connect(btnHaveDisk, &QPushButton::clicked, this, &CPageSelectImage::btnHaveDisk_clicked);
}

CPageSelectImage::~CPageSelectImage() = default;

void CPageSelectImage::listBuilds_selectionChanged(QTreeWidgetItem *item)
{
    Q_UNUSED(item)
}

void CPageSelectImage::listBuilds_slotClicked(QTreeWidgetItem *item)
{
    Q_UNUSED(item)
}

void CPageSelectImage::btnHaveDisk_clicked() { }

void CPageSelectImage::setActive() { }

void CPageSelectImage::wizardBack() { }

void CPageSelectImage::wizardNext() { }
