#include "pagecompletionimpl.h"

#include "appproperties.h"
#include "deviceproperties.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

CPageCompletionImpl::CPageCompletionImpl(QWidget *parent, const char *name)
    : CWizardPageCompletion(parent, name)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    WizardHelpers::showOnWindowBackground(editResults);
    setDefaultFlags(false, false, true, false, false);
    connect(this, &CWizardPage::setActive, this, &CPageCompletionImpl::setActive);
    const QString autoRun = WizardHelpers::property(AppProperty::AutoRun);
    if (!autoRun.isEmpty() && autoRun.contains(QLatin1String("continue"))) {
        setEnabledNext(true);
        setEnabledCancel(true);
        setEnabledFinish(false);
    }
}

CPageCompletionImpl::~CPageCompletionImpl() = default;

void CPageCompletionImpl::setActive()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    if (headingText.isEmpty())
        headingText = TextLabel1->text();
    const QList<CMyWizard::DeviceResult> results = wiz->deviceResults();
    showSeveral(!results.isEmpty());
    if (!results.isEmpty())
        WizardHelpers::showDeviceResults(
            editResults, {tr("Name"), tr("Serial #"), tr("Version"), tr("Result")}, results);
    else
        showDevice(wiz);
    countAutoRun(wiz);
}

// The rows of one device; a run of several lists them all instead.
void CPageCompletionImpl::showSeveral(bool several)
{
    for (QWidget *w : {static_cast<QWidget *>(TextLabel3), static_cast<QWidget *>(labelName),
             static_cast<QWidget *>(TextLabel2_2), static_cast<QWidget *>(labelSerialNo),
             static_cast<QWidget *>(TextLabel4), static_cast<QWidget *>(labelVersion),
             static_cast<QWidget *>(TextLabel4_2), static_cast<QWidget *>(labelConfig)})
        w->setVisible(!several);
    editResults->setVisible(several);
    TextLabel1->setText(several ? tr("Your Nerovia devices:") : headingText);
    pixmapWarning->hide();
    labelWarning->hide();
}

void CPageCompletionImpl::showDevice(CMyWizard *wiz)
{
    const CNeroviaDev &device = wiz->selectedDevice();
    labelName->setText(device.name());
    labelSerialNo->setText(device.antId());
    labelVersion->setText(device.build(true));
    auto prop = [&device](QLatin1String key) { return device.property(key); };
    if (device.isFactoryConfig()) {
        labelConfig->setText(prop(DeviceProperty::ConfigDescription) + QLatin1Char('\n')
            + prop(DeviceProperty::ConfigService));
    } else {
        labelConfig->setText(prop(DeviceProperty::ConfigRegion) + QLatin1String("; ")
            + prop(DeviceProperty::ConfigProvider) + QLatin1String("; ")
            + prop(DeviceProperty::ConfigService) + QLatin1Char('\n')
            + prop(DeviceProperty::ConfigDescription));
    }
    if (wiz->upgradeResult() == CNeroviaDev::ErrorAuthentication) {
        labelWarning->setText(tr("Because your Nerovia was password protected, the Wizard was "
                                 "unable to restore/initialize your configuration."));
        pixmapWarning->show();
        labelWarning->show();
        labelConfig->setText(QStringLiteral("-"));
        labelVersion->setText(QStringLiteral("-"));
    }
}

void CPageCompletionImpl::countAutoRun(CMyWizard *wiz)
{
    const QString autoRun = WizardHelpers::property(AppProperty::AutoRun);
    if (autoRun.isEmpty())
        return;
    if (!autoRun.contains(QLatin1String("wait")) && autoRun.contains(QLatin1String("continue"))) {
        QPointer<CPageCompletionImpl> self(this);
        QTimer::singleShot(WizardHelpers::autoRunTimeout(), this, [self] {
            if (self && self->wizard() && self->wizard()->currentPage() == self)
                self->pageNext();
        });
    }
    const int count = WizardHelpers::property(AppProperty::AutoRunCount).toInt() + 1;
    WizardHelpers::setProperty(AppProperty::AutoRunCount, QString::number(count));
    CApplication *app = CApplication::instance();
    wiz->setWindowTitle(
        (app ? app->title() : QString()) + QStringLiteral(" - AutoRun:") + QString::number(count));
}
