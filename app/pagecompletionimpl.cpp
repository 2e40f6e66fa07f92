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
    pixmapWarning->hide();
    labelWarning->hide();
    if (wiz->upgradeResult() == CNeroviaDev::ErrorAuthentication) {
        labelWarning->setText(tr("Because your Nerovia was password protected, the Wizard was "
                                 "unable to restore/initialize your configuration."));
        pixmapWarning->show();
        labelWarning->show();
        labelConfig->setText(QStringLiteral("-"));
        labelVersion->setText(QStringLiteral("-"));
    }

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
