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
    connect(this, &CWizardPage::setActive, this, &CPageFailedImpl::setActive);
}

CPageFailedImpl::~CPageFailedImpl() = default;

// Where the user finds what went wrong in more detail.
QString CPageFailedImpl::logText(const QString &paragraph)
{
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
    const CDevWizard device(wiz->selectedDevice());
    const QString paragraph = QStringLiteral("\r\n\r\n");
    if (formHeading.isEmpty())
        formHeading = TextLabel2->text();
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
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        setEnabledNext(true);
}
