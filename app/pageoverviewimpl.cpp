#include "pageoverviewimpl.h"

#include "appproperties.h"
#include "bootloaderimage.h"
#include "bootloaderusbrelay.h"
#include "downloadports.h"
#include "mywizard.h"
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

    QString remark;
    image.checkCompatible(device.boardName(), device.build(false),
        device.property(QStringLiteral("_BUILDVARIANT")), remark);
    const QString intro
        = tr("The Wizard has enough information to upgrade the firmware of your Nerovia. ");
    const QString confirmText = intro
        + tr("If you want to review or change settings, go back. If you are satisfied with the "
             "settings, select \"Yes, I am sure\" and continue to start the upgrade.");
    const QString plainText = intro
        + tr("If you want to review or change settings, go back. If you are satisfied with the "
             "settings, continue to start the upgrade.");
    const QString configText = image.configVersion() == QLatin1String("0.0.0")
        ? QStringLiteral("?")
        : image.configVersion();
    if (d->confirmedVersion != image.version())
        btnIAgree->setChecked(false);
    bool noConfirm = remark.isEmpty() && device.isOperational();
    QString upgradeTo = image.version();
    const QString variant = image.buildVariant();
    if (!variant.isEmpty() && variant != QLatin1String("aa"))
        upgradeTo += QStringLiteral(" (") + variant + QLatin1Char(')');

    const QString nameRow = QStringLiteral("<tr><td width=30%><b>") + tr("Device Name:")
        + QStringLiteral("</b></td><td width=70%>") + device.name() + QStringLiteral(" (")
        + device.boardName() + QStringLiteral(")</td></tr>");
    const QString serialRow = QStringLiteral("<tr><td><b>") + tr("Serial Number:")
        + QStringLiteral("</b></td><td>") + device.antId() + QStringLiteral("</td></tr>");
    const QString versionRow = QStringLiteral("<tr><td><b>") + tr("Version:")
        + QStringLiteral("</b></td><td>") + device.build(true) + tr(" - Configuration: ")
        + device.tpVersion() + QStringLiteral("</td></tr>");

    QString table;
    bool done = false;
    // Found through the modem's USB network interface, or through the bootloader relay.
    const bool overUsb
        = device.interface().description().toLower().contains(QLatin1String("nerovia"))
        || CBootLoaderUsbRelay::isRelayedInterface(device.interface());
    const QString bootLoaderVersion = device.property(QStringLiteral("_BOOTLOADER_VERSION"));
    if (overUsb
        && (bootLoaderVersion < QLatin1String("2.0.0") || bootLoaderVersion.isEmpty()
            || !bootLoaderVersion.at(0).isDigit())) {
        table = QStringLiteral("<table>") + nameRow + serialRow + versionRow
            + QStringLiteral("<tr><td></td><td>")
            + QStringLiteral("<tr><td colspan=2><font color=red>")
            + tr("Your device does not support upgrade over USB. Please reconnect it via the "
                 "Ethernet connection and retry.")
            + QStringLiteral("</font></td></tr>") + QStringLiteral("</table>");
        btnIAgree->hide();
        labelHelp->setText(tr("The Wizard detected a problem!"));
        setEnabledNext(false);
        done = true;
    } else if (WizardHelpers::property(AppProperty::UpgradeRequired) == QLatin1String("0")) {
        table = QStringLiteral("<table>") + QStringLiteral("<tr><td></td><td></tr>")
            + QStringLiteral("<tr><td width=100%><center>")
            + tr("Your device's firmware is up to date, no upgrade is required.")
            + QStringLiteral("</center></td></tr>") + QStringLiteral("</table>");
        btnIAgree->hide();
        labelHelp->setText(plainText);
        setEnabledNext(true);
        done = true;
    }

    if (!done) {
        table = QStringLiteral("<table>") + nameRow + serialRow + versionRow
            + QStringLiteral("<tr><td><b>") + tr("Upgrade to:") + QStringLiteral("</b></td><td>")
            + upgradeTo + tr("  - Configuration: ") + configText + QStringLiteral("</td></tr>");
        if (!remark.isEmpty()) {
            table += QStringLiteral("<tr><td></td><td><font color=red>") + remark
                + QStringLiteral("</font></td></tr>");
        }
        QString message;
        if (device.isOperational() && !WizardHelpers::hasProperty(AppProperty::NoBackup)) {
            const int tp = device.tpVersionNumber();
            const int config = image.configVersionNumber();
            if (tp != config && tp + 1 != config) {
                message = QStringLiteral("<font color=red>")
                    + tr("The current configuration might not be compatible<br> with your new "
                         "firmware, continue at your own risk!")
                    + QStringLiteral("</font>");
                noConfirm = false;
            } else if (!device.isFactoryConfig()) {
                message = tr("The current configuration will be preserved.");
            }
        } else if (!device.hasProperty(QStringLiteral("_BOOTL_NO_OPER_SOFTWARE"))) {
            message = QStringLiteral("<font color=red>")
                + tr("Any previous configuration will be lost.") + QStringLiteral("</font>");
        }
        table += QStringLiteral("<tr><td></td><td>") + message + QStringLiteral("</td></tr>")
            + QStringLiteral("</table>");
        if (!noConfirm) {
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
    if (!done && !WizardHelpers::hasProperty(AppProperty::GuiTest)) {
        const QString blocker = CDownloadPorts::blocker(device);
        if (!blocker.isEmpty()) {
            const QString row = QStringLiteral("<tr><td colspan=2><font color=red>")
                + blocker.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))
                + QStringLiteral("</font></td></tr>");
            table.insert(table.lastIndexOf(QLatin1String("</table>")), row);
            btnIAgree->hide();
            labelHelp->setText(tr("The Wizard detected a problem!"));
            setEnabledNext(false);
            d->blocked = true;
        }
    }

    editSettings->setHtml(table);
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
    if (btnIAgree->isChecked() && wiz)
        d->confirmedVersion = wiz->imageFile().version();
    setEnabledNext(btnIAgree->isChecked());
}

void CPageOverviewImpl::wizardNext() { }
