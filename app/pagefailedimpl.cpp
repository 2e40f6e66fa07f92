#include "pagefailedimpl.h"

#include "appproperties.h"
#include "devwizard.h"
#include "diagnosticlog.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QLabel>

CPageFailedImpl::CPageFailedImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    WizardHelpers::showOnWindowBackground(editResults);
    connect(this, &CWizardPage::setActive, this, &CPageFailedImpl::setActive);
}

CPageFailedImpl::~CPageFailedImpl() = default;

// Where the user finds what went wrong in more detail.
QString CPageFailedImpl::logText(const QString &paragraph)
{
    // Either path may be empty and is then left out. With both empty the result is empty too,
    // which setActive checks before adding a gap.
    QStringList lines;
    const QString warnings = CDiagnosticLog::warningLogPath();
    const QString full = CDiagnosticLog::filePath();
    if (!warnings.isEmpty())
        lines << tr("Warnings and errors are written to the log %1.").arg(warnings);
    if (!full.isEmpty())
        lines << tr("The full diagnostic log is %1.").arg(full);
    return lines.join(paragraph);
}

void CPageFailedImpl::setActive()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    const QString paragraph = QStringLiteral("\r\n\r\n");
    if (formHeading.isEmpty())
        formHeading = TextLabel2->text();
    const QList<CMyWizard::DeviceResult> results = wiz->deviceResults();
    showSeveral(!results.isEmpty());
    if (!results.isEmpty()) {
        showResults(results, paragraph);
    } else {
        showError(wiz, paragraph);
    }
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        setEnabledNext(true);
}

void CPageFailedImpl::showSeveral(bool several)
{
    editResults->setVisible(several);
    // The list takes the room the error text of one device takes.
    errorTextLayout->setStretch(1, several ? 0 : 1);
    errorTextLayout->setStretch(2, several ? 1 : 0);
}

void CPageFailedImpl::showResults(
    const QList<CMyWizard::DeviceResult> &results, const QString &paragraph)
{
    int upgraded = 0;
    for (const CMyWizard::DeviceResult &result : results)
        upgraded += result.succeeded ? 1 : 0;
    TextLabel2->setText(tr("The Wizard could not upgrade every Nerovia device.\n"
                           "The result of each device:"));
    WizardHelpers::showDeviceResults(
        editResults, {tr("Name"), tr("Serial #"), tr("Version"), tr("Result")}, results);
    QString text = tr("%n of %1 devices were upgraded.", nullptr, upgraded).arg(results.size());
    const QString logs = logText(paragraph);
    if (!logs.isEmpty())
        text += paragraph + logs;
    labelError->setText(text);
}

void CPageFailedImpl::showError(CMyWizard *wiz, const QString &paragraph)
{
    const CDevWizard device(wiz->selectedDevice());
    TextLabel2->setText(wiz->isNewSoftwareInstalled()
            ? tr("The Wizard upgraded your Nerovia device but could not restore its "
                 "configuration.\nFollowing error occurred:")
            : formHeading);
    QString text;
    // The upgrade itself worked: the user must not think the device still runs the old software.
    if (wiz->isNewSoftwareInstalled())
        text += tr("The new system software is installed on your Nerovia device, but your "
                   "configuration has not been restored yet.")
            + paragraph;
    // What failed, where the error's catalogue text would tell another failure.
    text += (wiz->upgradeFailure().isEmpty() ? CDevWizard::errorText(wiz->upgradeResult())
                                             : wiz->upgradeFailure())
        + paragraph;
    // The details may carry what the device sent: never a line break of its own.
    if (!wiz->upgradeDetails().isEmpty())
        text += CDiagnosticLog::oneLine(wiz->upgradeDetails()) + paragraph;
    if (!device.isOperational())
        text += QLatin1Char('\t') + device.bootLoaderReasons(QStringLiteral("\r\n\t"));
    if (!wiz->upgradeBackupFolder().isEmpty()) {
        if (!text.endsWith(paragraph))
            text += paragraph;
        text += tr("A copy of your configuration is kept in %1.").arg(wiz->upgradeBackupFolder());
    }
    const QString logs = logText(paragraph);
    if (!logs.isEmpty()) {
        if (!text.endsWith(paragraph))
            text += paragraph;
        text += logs;
    }
    labelError->setText(text);
}
