#include "mywizard.h"

#include "application.h"
#include "applog_p.h"
#include "appproperties.h"
#include "bootloaderimage.h"
#include "bootloaderusbrelay.h"
#include "configbackup.h"
#include "configuration.h"
#include "devauthhandler.h"
#include "pagecompletionimpl.h"
#include "pagedeviceimpl.h"
#include "pagediscoverimpl.h"
#include "pagefailedimpl.h"
#include "pagelicenseimpl.h"
#include "pagenotfoundimpl.h"
#include "pageoverviewimpl.h"
#include "pageselectdeviceimpl.h"
#include "pageselectimageimpl.h"
#include "pageupgradeimpl.h"
#include "pagewelcomeimpl.h"
#include "usblinksettings.h"
#include "wizardhelpers_p.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <iterator>

class CMyWizardPrivate
{
public:
    QList<CNeroviaDev> foundDevices;
    CNeroviaDev selectedDevice;
    QString deviceFilter;
    CBootLoaderImage imageFile;
    int upgradeResult = 0;
    int upgradeResultDetail = 0;
    QString upgradeDetails;
    QString upgradeBackupFolder;
    bool newSoftwareInstalled = false;
    CWizardPage *pages[CMyWizard::PageCount] = {};
    // Serves the bootloader of a USB-attached device; made once, before the first search.
    std::unique_ptr<CBootLoaderUsbRelay> usbRelay;

    // The position of a page of this window; PageCount for any other page.
    int indexOf(const CWizardPage *page) const
    {
        return int(std::find(std::begin(pages), std::end(pages), page) - std::begin(pages));
    }
};

namespace {

const int UsbRelayRetryMs = 2500;
const int UsbRelayTrafficTimeoutMs = 10000;

QString configText(const char *key)
{
    CApplication *app = CApplication::instance();
    if (!app)
        return QStringLiteral("default");
    return app->configuration().stringValue(QLatin1String(key), QStringLiteral("default"));
}

// Configured pictures are files beside the program; the value is only ever a file name in
// that directory, never a path that leads elsewhere.
QPixmap configPicture(const QString &value)
{
    CApplication *app = CApplication::instance();
    const QString dir = app ? app->exeDir() : QCoreApplication::applicationDirPath();
    const QString name = QFileInfo(value).fileName();
    if (name.isEmpty() || name != value) {
        qCWarning(lcWizard, "configured picture is not a plain file name, ignored");
        return QPixmap();
    }
    return QPixmap(QDir(dir).filePath(name));
}

} // namespace

CMyWizard::CMyWizard(QWidget *parent, const char *name)
    : CWizard(parent, name)
    , d(new CMyWizardPrivate)
{
    d->pages[PageWelcome] = new CPageWelcomeImpl(this);
    d->pages[PageLicense] = new CPageLicenseImpl(this);
    d->pages[PageDiscover] = new CPageDiscoverImpl(this);
    d->pages[PageNotFound] = new CPageNotFoundImpl(this);
    d->pages[PageSelectDevice] = new CPageSelectDeviceImpl(this);
    d->pages[PageDevice] = new CPageDeviceImpl(this);
    d->pages[PageSelectImage] = new CPageSelectImageImpl(this);
    d->pages[PageOverview] = new CPageOverviewImpl(this);
    d->pages[PageUpgrade] = new CPageUpgradeImpl(this);
    d->pages[PageFailed] = new CPageFailedImpl(this);
    d->pages[PageCompletion] = new CPageCompletionImpl(this);
    for (CWizardPage *page : d->pages)
        addPage(page);

    nameControls();

    d->pages[PageFailed]->setAppropriate(false);
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        d->pages[PageFailed]->setAppropriate(true);

    auto *welcome = static_cast<CPageWelcomeImpl *>(d->pages[PageWelcome]);
    auto *completion = static_cast<CPageCompletionImpl *>(d->pages[PageCompletion]);
    welcome->setTitle(configText("WelcomeTitle"));
    welcome->setSubTitle(configText("WelcomeSubTitle"));
    QString value = configText("NeroviaBitmap");
    if (value != QLatin1String("default"))
        welcome->setProductPixmap(configPicture(value));
    value = configText("LogoBitmap");
    if (value != QLatin1String("default"))
        setLogoPixmap(configPicture(value));
    value = configText("WizardIconInternal");
    if (value != QLatin1String("default")) {
        const QPixmap pixmap = configPicture(value);
        for (int i = PageLicense; i <= PageFailed; ++i)
            d->pages[i]->setPixmap(pixmap);
    }
    value = configText("WizardBitmap");
    if (value != QLatin1String("default")) {
        const QPixmap pixmap = configPicture(value);
        completion->setPixmap(pixmap);
        welcome->setPixmap(pixmap);
    }
    value = configText("WizardIcon");
    if (value != QLatin1String("default")) {
        const QPixmap pixmap = configPicture(value);
        completion->setIcon(pixmap);
        welcome->setIcon(pixmap);
    }
}

// Screen readers name a button by its text; the pages' lists, text views and progress bars
// have no text of their own, so they get a name, and the page's subtitle as description.
void CMyWizard::nameControls()
{
    const struct
    {
        const char *objectName;
        const char *name;
    } names[] = {
        {"deviceView", QT_TR_NOOP("Nerovia devices found")},
        {"listBuilds", QT_TR_NOOP("System software files")},
        {"editLicense", QT_TR_NOOP("License agreement")},
        {"editSettings", QT_TR_NOOP("Upgrade settings")},
        {"labelConfig", QT_TR_NOOP("Device information")},
        {"progressDiscover", QT_TR_NOOP("Search progress")},
        {"progressBarDetail", QT_TR_NOOP("Progress of the current task")},
        {"progressBar", QT_TR_NOOP("Total progress")},
    };
    for (CWizardPage *page : d->pages) {
        for (const auto &entry : names) {
            auto *control = page->findChild<QWidget *>(QLatin1String(entry.objectName));
            if (!control || control->inherits("QLabel"))
                continue;
            control->setAccessibleName(tr(entry.name));
            control->setAccessibleDescription(page->subTitle());
        }
    }
}

CMyWizard::~CMyWizard()
{
    d->imageFile.close();
}

CWizardPage *CMyWizard::nextPage(CWizardPage *current, CWizardPage *next)
{
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        return next;
    if (!current)
        return next;

    const int index = d->indexOf(current);
    if (index == PageDiscover) {
        if (WizardHelpers::hasProperty(AppProperty::ExpertMode)) {
            d->pages[PageNotFound]->setAppropriate(false);
            d->pages[PageDevice]->setAppropriate(false);
            d->pages[PageSelectDevice]->setAppropriate(true);
        } else if (d->foundDevices.isEmpty()) {
            d->pages[PageNotFound]->setAppropriate(true);
        } else if (d->foundDevices.size() == 1) {
            d->pages[PageNotFound]->setAppropriate(false);
            d->pages[PageSelectDevice]->setAppropriate(false);
            d->pages[PageDevice]->setAppropriate(true);
            selectDevice(d->foundDevices.first());
        } else {
            d->pages[PageNotFound]->setAppropriate(false);
            d->pages[PageDevice]->setAppropriate(false);
            d->pages[PageSelectDevice]->setAppropriate(true);
        }
        return next;
    }
    if (index == PageLicense) {
        current->setAppropriate(false);
        return next;
    }
    if (index == PageDevice || index == PageSelectDevice) {
        if (!d->selectedDevice.isAccessGranted()) {
            CDevAuthHandler *auth = WizardHelpers::beginAuthentication(this, &d->selectedDevice);
            connect(auth, &CDevAuthHandler::authenticated, this, &CMyWizard::slotAuthenticated);
            connect(auth, &CDevAuthHandler::authenticationFailed, this,
                &CMyWizard::slotAuthenticationFailed);
            connect(auth, &CDevAuthHandler::authenticationCanceled, this,
                &CMyWizard::slotAuthenticationFailed);
            auth->start();
            return current;
        }
        d->pages[PageSelectImage]->setAppropriate(true);
        if (offerRestore()) {
            d->pages[PageUpgrade]->setAppropriate(true);
            return d->pages[PageUpgrade];
        }
        return next;
    }
    if (index == PageUpgrade) {
        d->pages[PageFailed]->setAppropriate(false);
        // The new software already runs when only the restore of the configuration was
        // refused: that still counts as a completed upgrade.
        if (d->upgradeResult == 0
            || (d->upgradeResult == CNeroviaDev::ErrorAuthentication
                && d->upgradeResultDetail > CUpgradeSession::StepStartup))
            return next;
        d->pages[PageFailed]->setAppropriate(true);
        return next;
    }
    if (index == PageCompletion) {
        if (WizardHelpers::property(AppProperty::AutoRun).contains(QLatin1String("continue")))
            return d->pages[PageDiscover];
        return next;
    }
    return next;
}

void CMyWizard::aboutToShowPage(CWizardPage *page)
{
    if (!page)
        return;
    const int index = d->indexOf(page);
    qCDebug(lcWizard, "showing page %d", index);
    if (index == PageOverview) {
        WizardHelpers::setProperty(AppProperty::UpgradeRequired, QStringLiteral("1"));
        const CNeroviaDev &device = d->selectedDevice;
        if (!WizardHelpers::hasProperty(AppProperty::ExpertMode)
            && !WizardHelpers::hasProperty(AppProperty::ForceUpgrade)
            && device.build(false) == d->imageFile.version() && device.isOperational()
            && device.property(QStringLiteral("_BUILDVARIANT")) == d->imageFile.buildVariant()) {
            WizardHelpers::setProperty(AppProperty::UpgradeRequired, QStringLiteral("0"));
            d->pages[PageUpgrade]->setAppropriate(false);
        } else {
            d->pages[PageUpgrade]->setAppropriate(true);
        }
    } else if (index == PageDiscover) {
        if (!d->usbRelay) {
            CApplication *app = CApplication::instance();
            const CUsbLinkSettings link = app
                ? CUsbLinkSettings::fromConfiguration(app->configuration())
                : CUsbLinkSettings();
            d->usbRelay = std::make_unique<CBootLoaderUsbRelay>(
                UsbRelayRetryMs, UsbRelayTrafficTimeoutMs, link);
            d->usbRelay->connectUsb();
        }
    } else if (index == PageCompletion) {
        WizardHelpers::setProperty(AppProperty::Finished, QStringLiteral("1"));
    }
}

bool CMyWizard::offerRestore()
{
    const CNeroviaDev &device = d->selectedDevice;
    if (!device.isOperational())
        return false;
    const CConfigBackup backup
        = CConfigBackup::newestPending(CConfigBackup::defaultRoot(), device.antId());
    if (!backup.isValid())
        return false;
    qCInfo(lcWizard, "unrestored backup of %s in %s", qPrintable(device.antId()),
        qPrintable(backup.folder()));
    // Unattended runs put it back without asking: that is what the user would want.
    if (!WizardHelpers::hasProperty(AppProperty::AutoRun)
        && CApplication::messageBox(this,
               tr("An earlier upgrade of %1 did not put its configuration back. The backup "
                  "of %2 is kept in %3:\n%4\n\nRestore this configuration now?")
                   .arg(device.antId(),
                       QLocale().toString(backup.created.toLocalTime(), QLocale::ShortFormat),
                       backup.folder(), backup.isEmpty() ? tr("(no files)") : backup.fileNames()),
               CApplication::Warning, CApplication::Yes, CApplication::No)
            != CApplication::Yes)
        return false;
    static_cast<CPageUpgradeImpl *>(d->pages[PageUpgrade])->setRestore(backup);
    return true;
}

bool CMyWizard::canClose()
{
    if (WizardHelpers::hasProperty(AppProperty::Finished))
        return true;
    return CApplication::messageBox(this,
               tr("The Wizard has not finished upgrading your Nerovia. \n\n"
                  "Are you sure you want to close the Wizard?"),
               CApplication::Information, CApplication::Yes, CApplication::No)
        == CApplication::Yes;
}

CBootLoaderUsbRelay *CMyWizard::usbRelay() const
{
    return d->usbRelay.get();
}

const QList<CNeroviaDev> &CMyWizard::foundDevices() const
{
    return d->foundDevices;
}

void CMyWizard::addFoundDevice(const CNeroviaDev &device)
{
    d->foundDevices.append(device);
}

void CMyWizard::removeFoundDevice(const CNeroviaDev &device)
{
    for (qsizetype i = 0; i < d->foundDevices.size(); ++i) {
        if (d->foundDevices.at(i) == device) {
            d->foundDevices.removeAt(i);
            return;
        }
    }
}

void CMyWizard::clearFoundDevices()
{
    d->foundDevices.clear();
    d->selectedDevice = CNeroviaDev();
}

CNeroviaDev &CMyWizard::selectedDevice()
{
    return d->selectedDevice;
}

void CMyWizard::selectDevice(const CNeroviaDev &device)
{
    if (device.antId() != d->selectedDevice.antId())
        d->selectedDevice = device;
}

QString CMyWizard::deviceFilter() const
{
    return d->deviceFilter;
}

void CMyWizard::setDeviceFilter(const QString &filter)
{
    d->deviceFilter = filter;
}

CBootLoaderImage &CMyWizard::imageFile()
{
    return d->imageFile;
}

bool CMyWizard::openImageFile(const QString &fileName)
{
    d->imageFile.close();
    if (fileName.isEmpty())
        return true;
    d->imageFile.setFileName(fileName);
    return d->imageFile.open(QIODevice::ReadOnly);
}

void CMyWizard::setUpgradeResult(int result, int detail)
{
    d->upgradeResult = result;
    d->upgradeResultDetail = detail;
    setUpgradeReport(QString(), QString(), false);
}

void CMyWizard::setUpgradeReport(
    const QString &details, const QString &backupFolder, bool newSoftwareInstalled)
{
    d->upgradeDetails = details;
    d->upgradeBackupFolder = backupFolder;
    d->newSoftwareInstalled = newSoftwareInstalled;
}

QString CMyWizard::upgradeDetails() const
{
    return d->upgradeDetails;
}

QString CMyWizard::upgradeBackupFolder() const
{
    return d->upgradeBackupFolder;
}

bool CMyWizard::isNewSoftwareInstalled() const
{
    return d->newSoftwareInstalled;
}

int CMyWizard::upgradeResult() const
{
    return d->upgradeResult;
}

int CMyWizard::upgradeResultDetail() const
{
    return d->upgradeResultDetail;
}

QPixmap CMyWizard::picture(const QString &name)
{
    return QPixmap(QStringLiteral(":/app/res/") + name);
}

void CMyWizard::slotAuthenticated()
{
    WizardHelpers::endAuthentication(this);
    slotNext();
}

void CMyWizard::slotAuthenticationFailed()
{
    WizardHelpers::endAuthentication(this);
}
