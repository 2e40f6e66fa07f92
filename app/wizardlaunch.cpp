#include "wizardlaunch.h"

#include "application.h"
#include "applog_p.h"
#include "appproperties.h"
#include "bootloaderclient.h"
#include "downloadports.h"
#include "ipmonitor.h"
#include "mywizard.h"
#include "osversion.h"
#include "sockethelper.h"
#include "windowsizememory.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

QString wizardCaption(const QString &title)
{
    CApplication *app = CApplication::instance();
    QString caption = title;
    if (!app)
        return caption;
    // Each rule sets the caption again from the title: only the last one that applies stays.
    if (!app->property(AppProperty::AutoRun).isEmpty())
        caption = title + QStringLiteral(" - AutoRun:0");
    if (app->property(AppProperty::AutoStartBootp) == QLatin1String("1"))
        caption = title + QStringLiteral(" - AutoStartBOOTP");
    if (app->property(AppProperty::ExpertMode) == QLatin1String("1"))
        caption = title + QStringLiteral(" - ") + CMyWizard::tr("Expert");
    if (app->property(AppProperty::GuiTest) == QLatin1String("1"))
        caption = title + QStringLiteral(" - GuiTest");
    return caption;
}

bool startupChecks(QWidget *parent, const QList<CIpInterface> &interfaces)
{
    if (interfaces.isEmpty()) {
        CApplication::messageBox(parent,
            CMyWizard::tr(
                "The Wizard can't start up because the Internet Protocol was not found on your "
                "computer.\nPlease make sure you have installed the Internet Protocol (TCP/IP) on "
                "your computer and try again."),
            CApplication::Critical, CApplication::Ok);
        return false;
    }
    QString address;
    for (const CIpInterface &intf : interfaces) {
        address = intf.addressCount() > 0 ? intf.address(0).toString(false) : QString();
        if (address != QLatin1String("0.0.0.0") && address != QLatin1String("127.0.0.1"))
            break;
    }
    if (address.isEmpty() || address == QLatin1String("0.0.0.0")
        || address == QLatin1String("127.0.0.1")) {
        const COsVersion os;
        if (os.isWin95() || os.isNT4()) {
            CApplication::messageBox(parent,
                CMyWizard::tr(
                    "The Wizard can't start up because your computer doesn't have a valid IP "
                    "address.\nPlease configure one and retry.\n\nIf you don't know which "
                    "address to use, try IP address: 10.1.0.1 with subnet mask: 255.0.0.0."),
                CApplication::Critical, CApplication::Ok);
            return false;
        }
    }
    // Only the interfaces where a device can be reached count: a DHCP server on another one
    // (a virtual machines' bridge) is worth a remark, not a refusal. Ports that this user may
    // not open stop nothing yet: the Overview page says what to do before the upgrade.
    QList<CBootLoaderClient::InterfacePorts> ports;
    {
        CSocketHelper::forgetLastFailure();
        ports = CBootLoaderClient().checkInterfacePorts();
    }
    const CDownloadPorts::Verdict verdict = CDownloadPorts::judge(ports);
    if (verdict.refused) {
        qCWarning(lcWizard).noquote()
            << QString(verdict.refusal).replace(QLatin1Char('\n'), QLatin1Char(' '));
        CApplication::messageBox(parent, verdict.refusal, CApplication::Critical, CApplication::Ok);
        return false;
    }
    for (const QString &warning : verdict.warnings)
        qCWarning(lcWizard).noquote() << warning;
    if (auto *wizard = qobject_cast<CMyWizard *>(parent))
        wizard->setPortWarnings(verdict.warnings);
    return true;
}

void keepNaturalSize(CMyWizard *wizard, const CWindowSizeMemory &memory, const QByteArray &key)
{
    // With all pages made, the window's size is the one a start that made them first gives
    // it. A remembered size that was wrong (something the key misses changed) is put right at
    // once; the size is remembered only where the measure agrees with the window.
    const QSize natural = wizard->naturalSize();
    if (natural != wizard->size())
        wizard->setKeptSize(natural);
    if (wizard->size() == natural)
        memory.remember(key, natural);
}

int launchWizard(const QString &deviceFilter)
{
    CApplication *app = CApplication::instance();
    const QString title = app ? app->title() : QString();
    // The window takes its size from all its pages. Where the last start with the same
    // program, translations, font, screen and options left its size, the window shows at that
    // size with the Welcome page alone, and the other pages are made after its first frame.
    const CWindowSizeMemory memory;
    const QByteArray key = CWindowSizeMemory::currentKey();
    const QSize remembered = memory.size(key);
    auto wizard = std::make_unique<CMyWizard>(nullptr, nullptr,
        remembered.isValid() ? CMyWizard::WelcomePageFirst : CMyWizard::AllPagesNow);
    wizard->setWindowTitle(title);
    wizard->setDeviceFilter(deviceFilter);
    if (app)
        app->installMainWidget(wizard.get());
    wizard->setWindowTitle(wizardCaption(title));
    if (remembered.isValid())
        wizard->resize(remembered);

    auto monitor = std::make_unique<CIpMonitor>();
    auto interfaces = std::make_unique<QList<CIpInterface>>(CIpMonitor::hostConfig().interfaces());
    int result = 0;
    if (startupChecks(wizard.get(), *interfaces)) {
        CMyWizard *const shown = wizard.get();
        QObject::connect(shown, &CMyWizard::pagesBuilt, shown,
            [shown, &memory, &key] { keepNaturalSize(shown, memory, key); });
        wizard->show();
        // A start that made all pages first remembers its size, after the window is out.
        if (!remembered.isValid())
            QTimer::singleShot(
                0, shown, [shown, &memory, &key] { keepNaturalSize(shown, memory, key); });
        result = QCoreApplication::exec();
    }
    interfaces.reset();
    monitor.reset();
    wizard.reset();
    return result;
}
