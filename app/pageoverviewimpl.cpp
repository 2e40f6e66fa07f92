#include "pageoverviewimpl.h"

#include "appproperties.h"
#include "bootloaderimage.h"
#include "downloadports.h"
#include "mywizard.h"
#include "pageupgradeimpl.h"
#include "richtexttable.h"
#include "upgradepreflight.h"
#include "wizardhelpers_p.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

class CPageOverviewImplPrivate
{
public:
    QString confirmedVersion;
    // The download ports cannot be had: the upgrade does not start.
    bool blocked = false;
};

CPageOverviewImpl::CPageOverviewImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
    , d(new CPageOverviewImplPrivate)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    WizardHelpers::showOnWindowBackground(editSettings);
    connect(this, &CWizardPage::setActive, this, &CPageOverviewImpl::setActive);
    connect(this, &CWizardPage::wizardNext, this, &CPageOverviewImpl::wizardNext);
    connect(btnIAgree, &QCheckBox::clicked, this, &CPageOverviewImpl::btnIAgree_clicked);
}

// Defined here, where CPageOverviewImplPrivate is complete, because the unique_ptr has to delete
// it.
CPageOverviewImpl::~CPageOverviewImpl() = default;

QString CPageOverviewImpl::confirmedVersion() const
{
    return d->confirmedVersion;
}

void CPageOverviewImpl::setActive()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    const CNeroviaDev &device = wiz->selectedDevice();
    const CBootLoaderImage &image = wiz->imageFile();
    const CUpgradePreflight::Result check
        = CUpgradePreflight::check(device, image, WizardHelpers::preflightOptions());

    const QString intro
        = tr("The Wizard has enough information to upgrade the firmware of your Nerovia. ");
    const QString confirmText = intro
        + tr("If you want to review or change settings, go back. If you are satisfied with the "
             "settings, select \"Yes, I am sure\" and continue to start the upgrade.");
    const QString plainText = intro
        + tr("If you want to review or change settings, go back. If you are satisfied with the "
             "settings, continue to start the upgrade.");
    if (d->confirmedVersion != image.version())
        btnIAgree->setChecked(false);

    // Everything the device and the image file say is text, never markup.
    CRichTextTable table(30, 70);
    const auto addDeviceRows = [&] {
        if (wiz->isSeveralChosen()) {
            addChosenRows(&table, wiz);
            return;
        }
        table.addRow(tr("Device Name:"),
            device.name() + QStringLiteral(" (") + device.boardName() + QLatin1Char(')'));
        table.addRow(tr("Serial Number:"), device.antId());
        table.addRow(
            tr("Version:"), device.build(true) + tr(" - Configuration: ") + device.tpVersion());
    };
    if (!check.canStart()) {
        addDeviceRows();
        table.addWideRow(CRichTextTable::inRed(
            tr("Your device does not support upgrade over USB. Please reconnect it via the "
               "Ethernet connection and retry.")));
        btnIAgree->hide();
        labelHelp->setText(tr("The Wizard detected a problem!"));
        setEnabledNext(false);
    } else if (!check.upgradeRequired) {
        table.addWideRow(QStringLiteral("<center>")
            + tr("Your device's firmware is up to date, no upgrade is required.")
            + QStringLiteral("</center>"));
        btnIAgree->hide();
        labelHelp->setText(plainText);
        setEnabledNext(true);
    } else {
        addDeviceRows();
        table.addRow(
            tr("Upgrade to:"), check.upgradeTo + tr("  - Configuration: ") + check.configVersion);
        if (check.compatibility.remark != CUpgradePreflight::RemarkNone)
            table.addNote(CRichTextTable::inRed(
                CRichTextTable::escaped(WizardHelpers::remarkText(check.compatibility.remark))));
        switch (check.configuration) {
        case CUpgradePreflight::ConfigurationAtRisk:
            table.addNote(CRichTextTable::inRed(
                tr("The current configuration might not be compatible<br> with your new "
                   "firmware, continue at your own risk!")));
            break;
        case CUpgradePreflight::ConfigurationPreserved:
            table.addNote(tr("The current configuration will be preserved."));
            break;
        case CUpgradePreflight::ConfigurationLost:
            table.addNote(CRichTextTable::inRed(tr("Any previous configuration will be lost.")));
            break;
        case CUpgradePreflight::ConfigurationUntold:
            table.addNote(QString());
            break;
        }
        if (check.needsConfirmation) {
            labelHelp->setText(confirmText);
            btnIAgree->show();
            setEnabledNext(btnIAgree->isChecked());
        } else {
            btnIAgree->hide();
            labelHelp->setText(plainText);
            setEnabledNext(true);
        }
    }

    // Before the device is sent into its bootloader: can its bootloader be answered at all?
    d->blocked = false;
    if (check.canStart() && check.upgradeRequired
        && !WizardHelpers::hasProperty(AppProperty::GuiTest)) {
        const QString blocker = downloadBlocker(wiz);
        if (!blocker.isEmpty()) {
            table.addWideRow(CRichTextTable::inRed(CRichTextTable::escaped(blocker)));
            btnIAgree->hide();
            labelHelp->setText(tr("The Wizard detected a problem!"));
            setEnabledNext(false);
            d->blocked = true;
        }
    }

    editSettings->setHtml(table.html());
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        setEnabledNext(true);
    if (!WizardHelpers::property(AppProperty::AutoRun).isEmpty() && !d->blocked) {
        btnIAgree->hide();
        QPointer<CPageOverviewImpl> self(this);
        QTimer::singleShot(WizardHelpers::autoRunTimeout(), this, [self] {
            if (self && self->wizard() && self->wizard()->currentPage() == self)
                self->pageNext();
        });
    }
}

// Several devices: each with what it runs, and the ones the run will leave as they are.
void CPageOverviewImpl::addChosenRows(CRichTextTable *table, CMyWizard *wiz)
{
    const QList<CNeroviaDev> &chosen = wiz->chosenDevices();
    const CUpgradePreflight::Options options = WizardHelpers::preflightOptions();
    table->addRow(tr("Devices:"), tr("%1, upgraded at the same time").arg(chosen.size()));
    for (const CNeroviaDev &device : chosen) {
        table->addRow(device.antId() + QLatin1Char(':'),
            device.name() + QStringLiteral(" (") + device.boardName() + QStringLiteral("), ")
                + device.build(true));
        // As the run decides: a device in its bootloader runs nothing to compare with.
        if (!device.isOperational())
            continue;
        const CUpgradePreflight::Refusal refusal = CUpgradePreflight::refusal(
            CUpgradePreflight::check(device, wiz->imageFile(), options), options);
        if (refusal != CUpgradePreflight::RefusalNone)
            table->addNote(CRichTextTable::inRed(
                CRichTextTable::escaped(CPageUpgradeImpl::refusalText(refusal, device))));
    }
}

// What keeps the bootloaders of the devices from being answered, once for each reason.
QString CPageOverviewImpl::downloadBlocker(CMyWizard *wiz)
{
    if (!wiz->isSeveralChosen())
        return CDownloadPorts::blocker(wiz->selectedDevice());
    QStringList blockers;
    for (const CNeroviaDev &device : wiz->chosenDevices()) {
        const QString blocker = CDownloadPorts::blocker(device);
        if (!blocker.isEmpty() && !blockers.contains(blocker))
            blockers.append(blocker);
    }
    return blockers.join(QLatin1Char('\n'));
}

bool CPageOverviewImpl::canGoNext()
{
    return !d->blocked;
}

bool CPageOverviewImpl::isUpgradeBlocked() const
{
    return d->blocked;
}

void CPageOverviewImpl::btnIAgree_clicked()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    // The version is recorded when the box is ticked, not on Next. Clearing the box disables Next
    // but leaves the record.
    if (btnIAgree->isChecked() && wiz)
        d->confirmedVersion = wiz->imageFile().version();
    setEnabledNext(btnIAgree->isChecked());
}

void CPageOverviewImpl::wizardNext() { }
