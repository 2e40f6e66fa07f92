/*
 * Runs the window of the upgrade wizard: it makes the pages, keeps the data they hand to each
 * other and decides which page follows. The Welcome page is made in the constructor, the others at
 * once, after the first paint or at the first step. On each step nextPage() switches pages in or
 * out of the flow by what was found, chosen or returned by the upgrade, and aboutToShowPage()
 * prepares the page that comes up. Locked devices interrupt a step: it stays on its page while a
 * handler asks for access, and slotAuthenticated() takes the step again.
 */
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
#include "upgradepreflight.h"
#include "usblinksettings.h"
#include "wizardhelpers_p.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QLayout>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <iterator>

class CMyWizardPrivate
{
public:
    QList<CNeroviaDev> foundDevices;
    CNeroviaDev selectedDevice;
    // Copies, matched by antId(). With fewer than two entries the window works on selectedDevice
    // instead; see isSeveralChosen().
    QList<CNeroviaDev> chosenDevices;
    QList<CMyWizard::DeviceResult> deviceResults;
    QString deviceFilter;
    CBootLoaderImage imageFile;
    // 0 means success: nextPage() then leaves the Failed page out.
    int upgradeResult = 0;
    int upgradeResultDetail = 0;
    QString upgradeDetails;
    QString upgradeFailure;
    QString upgradeBackupFolder;
    bool newSoftwareInstalled = false;
    // Indexed by PageIndex; an entry is null until addBuiltPage() fills it.
    CWizardPage *pages[CMyWizard::PageCount] = {};
    // The pages made so far: the first `built` of the list.
    int built = 0;
    // Set at the first paint that finds pages unmade, so that further paints before the timer
    // fires do not queue buildPages() again.
    bool buildQueued = false;
    // Configured pictures by key, loaded once for all the pages that show them.
    QHash<QByteArray, QPixmap> pictures;
    // Serves the bootloader of a USB-attached device; made once, before the first search.
    std::unique_ptr<CBootLoaderUsbRelay> usbRelay;
    // Stored for the pages to read; the page flow does not depend on it.
    QStringList portWarnings;

    // The position of a page of this window; PageCount for any other page.
    int indexOf(const CWizardPage *page) const
    {
        // The distance to the end is PageCount when nothing matches. A null page would match the
        // first entry not made yet, so callers rule out null first.
        return int(std::find(std::begin(pages), std::end(pages), page) - std::begin(pages));
    }
};

namespace {

// Both are handed to the relay, in this order, when aboutToShowPage() makes it.
const int UsbRelayRetryMs = 2500;
const int UsbRelayTrafficTimeoutMs = 10000;

// "default" stands for "not configured": it is the fallback for a missing key and for a missing
// application object, and callers compare against it before they use a picture.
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
    // "art/logo.png" has the file name "logo.png", which differs from the value, so it is refused;
    // "logo.png" passes. An empty value is refused too, as it would name the directory itself.
    if (name.isEmpty() || name != value) {
        qCWarning(lcWizard, "configured picture is not a plain file name, ignored");
        return QPixmap();
    }
    return QPixmap(QDir(dir).filePath(name));
}

} // namespace

CMyWizard::CMyWizard(QWidget *parent, const char *name, PageBuilding building)
    : CWizard(parent, name)
    , d(new CMyWizardPrivate)
{
    // Made in either mode, because the lines below set up the Welcome page through its entry in
    // the list.
    addBuiltPage(PageWelcome);
    if (building == AllPagesNow)
        buildPages();

    // The cast relies on makePage() giving a CPageWelcomeImpl for this index. The two texts are
    // passed on even when they are "default"; only the pictures are tested for it here.
    auto *welcome = static_cast<CPageWelcomeImpl *>(d->pages[PageWelcome]);
    welcome->setTitle(configText("WelcomeTitle"));
    welcome->setSubTitle(configText("WelcomeSubTitle"));
    if (configText("NeroviaBitmap") != QLatin1String("default"))
        welcome->setProductPixmap(configuredPicture("NeroviaBitmap"));
    if (configText("LogoBitmap") != QLatin1String("default"))
        setLogoPixmap(configuredPicture("LogoBitmap"));
}

// May be called at any time and more than once: the constructor, the timer of the first paint and
// both step slots do so. Only the call that makes the last pages emits pagesBuilt(). With
// AllPagesNow that happens inside the constructor, before a user of the window can connect to it.
void CMyWizard::buildPages()
{
    if (d->built >= PageCount)
        return;
    // addBuiltPage() raises d->built by one each time, which ends the loop.
    while (d->built < PageCount)
        addBuiltPage(d->built);
    Q_EMIT pagesBuilt();
}

// The index must lie below PageCount, since addBuiltPage() uses the result without a test for
// null. A new PageIndex value needs a case here.
CWizardPage *CMyWizard::makePage(int index)
{
    switch (index) {
    case PageWelcome:
        return new CPageWelcomeImpl(this);
    case PageLicense:
        return new CPageLicenseImpl(this);
    case PageDiscover:
        return new CPageDiscoverImpl(this);
    case PageNotFound:
        return new CPageNotFoundImpl(this);
    case PageSelectDevice:
        return new CPageSelectDeviceImpl(this);
    case PageDevice:
        return new CPageDeviceImpl(this);
    case PageSelectImage:
        return new CPageSelectImageImpl(this);
    case PageOverview:
        return new CPageOverviewImpl(this);
    case PageUpgrade:
        return new CPageUpgradeImpl(this);
    case PageFailed:
        return new CPageFailedImpl(this);
    case PageCompletion:
        return new CPageCompletionImpl(this);
    }
    return nullptr;
}

// Pages are made in list order: each one joins the end of the list.
void CMyWizard::addBuiltPage(int index)
{
    CWizardPage *page = makePage(index);
    d->pages[index] = page;
    // Right only when index was the old value of built, so that no gap is left before it.
    d->built = index + 1;
    addPage(page);
    nameControls(page);

    // The Failed page starts outside the flow and nextPage() lets it in after a failed upgrade. In
    // a GUI test nextPage() changes no flags, so the page has to be in from the start.
    if (index == PageFailed)
        page->setAppropriate(WizardHelpers::hasProperty(AppProperty::GuiTest));
    // License to Failed are the inner pages, and they share one picture; the first and last page
    // take another picture and an icon below.
    if (index >= PageLicense && index <= PageFailed
        && configText("WizardIconInternal") != QLatin1String("default"))
        page->setPixmap(configuredPicture("WizardIconInternal"));
    if (index == PageWelcome || index == PageCompletion) {
        if (configText("WizardBitmap") != QLatin1String("default"))
            page->setPixmap(configuredPicture("WizardBitmap"));
        if (configText("WizardIcon") != QLatin1String("default")) {
            const QPixmap icon = configuredPicture("WizardIcon");
            if (index == PageWelcome)
                static_cast<CPageWelcomeImpl *>(page)->setIcon(icon);
            else
                static_cast<CPageCompletionImpl *>(page)->setIcon(icon);
        }
    }
}

// Looks in the cache first, then reads the configuration. A null picture is cached as well, so a
// value that is missing or refused is neither looked up nor warned about again for each page.
QPixmap CMyWizard::configuredPicture(const char *key)
{
    const QByteArray name(key);
    const auto known = d->pictures.constFind(name);
    if (known != d->pictures.cend())
        return *known;
    const QString value = configText(key);
    const QPixmap picture = value == QLatin1String("default") ? QPixmap() : configPicture(value);
    d->pictures.insert(name, picture);
    return picture;
}

QSize CMyWizard::naturalSize() const
{
    // What QWidget::adjustSize() gives a window with a layout: its size hint, the height for
    // that width where the layout has one, within the layout's limits.
    QLayout *top = layout();
    if (!top)
        return sizeHint();
    // Brings the layout up to date first, so that pages added since the last pass count in the
    // size hint.
    top->activate();
    QSize size = top->totalSizeHint();
    if (top->hasHeightForWidth())
        size.setHeight(top->totalHeightForWidth(size.width()));
    const Qt::Orientations expanding = top->expandingDirections();
    if (expanding & Qt::Horizontal)
        size.setWidth(qMax(size.width(), 200));
    if (expanding & Qt::Vertical)
        size.setHeight(qMax(size.height(), 100));
    // The maximum is applied last and wins over the minimum: a width of 640 with a minimum of 700
    // and a maximum of 680 gives 680.
    return size.expandedTo(top->totalMinimumSize()).boundedTo(top->totalMaximumSize());
}

void CMyWizard::slotNext()
{
    // The page flow looks at every page: all of them are made before the first step.
    buildPages();
    CWizard::slotNext();
}

void CMyWizard::slotBack()
{
    // As in slotNext(): the flow may touch entries of d->pages that would still be null.
    buildPages();
    CWizard::slotBack();
}

void CMyWizard::paintEvent(QPaintEvent *event)
{
    CWizard::paintEvent(event);
    // The other pages are made once the first frame is out, not before it.
    if (d->built < PageCount && !d->buildQueued) {
        // The zero timer fires from the event loop, after this paint has returned. If a step makes
        // the pages before that, buildPages() finds nothing left to do. With this window as
        // context, the call is dropped when the window is destroyed first.
        d->buildQueued = true;
        QTimer::singleShot(0, this, &CMyWizard::buildPages);
    }
}

// Screen readers name a button by its text; the pages' lists, text views and progress bars
// have no text of their own, so they get a name, and the page's subtitle as description.
void CMyWizard::nameControls(CWizardPage *page)
{
    // One table serves every page; names that a page does not have are passed over. QT_TR_NOOP
    // only marks the texts for translation, and tr() in the loop translates them.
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
        {"listProgress", QT_TR_NOOP("Progress of each device")},
        {"editResults", QT_TR_NOOP("Result of each device")},
    };
    for (const auto &entry : names) {
        auto *control = page->findChild<QWidget *>(QLatin1String(entry.objectName));
        // A label is read out by its own text, which an accessible name would replace.
        if (!control || control->inherits("QLabel"))
            continue;
        control->setAccessibleName(tr(entry.name));
        // Copies the subtitle as it is when the page is made; a subtitle set later does not reach
        // the description.
        control->setAccessibleDescription(page->subTitle());
    }
}

// Defined here because the unique_ptr to CMyWizardPrivate needs the complete class to delete it.
// The private data is gone before the base class is destroyed.
CMyWizard::~CMyWizard()
{
    d->imageFile.close();
}

// Steers mostly through setAppropriate() and then returns next unchanged. It names a page itself
// in three cases: to stay where it is during authentication, to jump to the Upgrade page for a
// restore, and to start over in auto-run.
CWizardPage *CMyWizard::nextPage(CWizardPage *current, CWizardPage *next)
{
    // A GUI test walks through the pages as they come, whatever was found or chosen.
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        return next;
    if (!current)
        return next;

    const int index = d->indexOf(current);
    if (index == PageDiscover) {
        // An expert picks from the list even when one device or none answered: the same pages
        // as for several devices, for another reason.
        // NOLINTNEXTLINE(bugprone-branch-clone)
        if (WizardHelpers::hasProperty(AppProperty::ExpertMode)) {
            d->pages[PageNotFound]->setAppropriate(false);
            d->pages[PageDevice]->setAppropriate(false);
            d->pages[PageSelectDevice]->setAppropriate(true);
        } else if (d->foundDevices.isEmpty()) {
            d->pages[PageNotFound]->setAppropriate(true);
        } else if (d->foundDevices.size() == 1) {
            // With a single device there is no list to pick from, so it is selected here.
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
        // The license is accepted once; a later pass through the pages leaves it out.
        current->setAppropriate(false);
        return next;
    }
    if (index == PageDevice || index == PageSelectDevice)
        return leaveDevicePage(current, next);
    if (index == PageUpgrade) {
        // Reset first, because an earlier run in the same window may have switched the page on.
        d->pages[PageFailed]->setAppropriate(false);
        // The new software already runs when only the restore of the configuration was
        // refused: that still counts as a completed upgrade.
        if (d->upgradeResult == 0
            || (d->upgradeResult == CNeroviaDev::ErrorAuthentication
                && CUpgradeSession::runsOnNewSoftware(d->upgradeResultDetail)))
            return next;
        d->pages[PageFailed]->setAppropriate(true);
        return next;
    }
    // An auto-run with "continue" in its property goes on with a new search instead of ending.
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
        // Checked each time the page comes up, since the user may have gone back and picked
        // another device or image. The answer goes into a property for others to read and decides
        // whether the Upgrade page follows.
        const bool required = CUpgradePreflight::check(
            d->selectedDevice, d->imageFile, WizardHelpers::preflightOptions())
                                  .upgradeRequired;
        WizardHelpers::setProperty(
            AppProperty::UpgradeRequired, required ? QStringLiteral("1") : QStringLiteral("0"));
        d->pages[PageUpgrade]->setAppropriate(required);
    } else if (index == PageDiscover) {
        // Without an application object the link settings are default-made, and isConfigured()
        // decides on those.
        CApplication *app = CApplication::instance();
        const CUsbLinkSettings link
            = app ? CUsbLinkSettings::fromConfiguration(app->configuration()) : CUsbLinkSettings();
        // A link the configuration does not name is never looked for.
        if (!d->usbRelay && link.isConfigured()) {
            // The relay lives as long as the window: a second visit to this page finds it and
            // neither makes it nor connects it again.
            d->usbRelay = std::make_unique<CBootLoaderUsbRelay>(
                UsbRelayRetryMs, UsbRelayTrafficTimeoutMs, link);
            d->usbRelay->connectUsb();
        }
    } else if (index == PageCompletion) {
        // From here on canClose() lets the window close without a question.
        WizardHelpers::setProperty(AppProperty::Finished, QStringLiteral("1"));
    }
}

// True tells leaveDevicePage() to go straight to the Upgrade page. False means there is no valid
// backup or the user declined; the normal flow then goes on and the backup is not touched here.
bool CMyWizard::offerRestore()
{
    const CNeroviaDev &device = d->selectedDevice;
    const CConfigBackup backup
        = CUpgradePreflight::pendingBackup(device, CConfigBackup::defaultRoot());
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
    // The entry has to be made already, which slotNext() sees to before the flow runs.
    static_cast<CPageUpgradeImpl *>(d->pages[PageUpgrade])->setRestore(backup);
    return true;
}

// Leaving a device page: every device the later pages work on has to grant access first.
CWizardPage *CMyWizard::leaveDevicePage(CWizardPage *current, CWizardPage *next)
{
    // Several chosen devices are unlocked one after the other: each success comes back
    // here through slotAuthenticated().
    if (CNeroviaDev *locked = lockedDevice()) {
        // The handler gets the device stored in this window, not a copy: the grant has to end up
        // there, or lockedDevice() would find the same device again after each success.
        CDevAuthHandler *auth = WizardHelpers::beginAuthentication(this, locked);
        // Connected before start(), so that an outcome reported from within start() is not missed.
        connect(auth, &CDevAuthHandler::authenticated, this, &CMyWizard::slotAuthenticated);
        connect(auth, &CDevAuthHandler::authenticationFailed, this,
            &CMyWizard::slotAuthenticationFailed);
        // Cancelling ends like a failure: the window stays on the device page.
        connect(auth, &CDevAuthHandler::authenticationCanceled, this,
            &CMyWizard::slotAuthenticationFailed);
        auth->start();
        // With A and B locked, Next asks for A and stays; slotAuthenticated() repeats the step,
        // which asks for B and stays; the repeat after that finds none locked and moves on.
        return current;
    }
    d->pages[PageSelectImage]->setAppropriate(true);
    if (isSeveralChosen()) {
        // The pages that judge one device judge the highlighted one, unlocked with the
        // others.
        for (const CNeroviaDev &chosen : std::as_const(d->chosenDevices)) {
            if (chosen.antId() == d->selectedDevice.antId())
                d->selectedDevice = chosen;
        }
        // Returns before offerRestore(), so a pending backup is offered only when a single device
        // is worked on.
        return next;
    }
    if (offerRestore()) {
        // aboutToShowPage() may have switched this page off on an earlier visit to the Overview
        // page, when no upgrade was required.
        d->pages[PageUpgrade]->setAppropriate(true);
        return d->pages[PageUpgrade];
    }
    return next;
}

// Called again after each grant, so it returns the devices one by one in list order. With a single
// entry in the chosen list, selectedDevice is judged and not that entry.
CNeroviaDev *CMyWizard::lockedDevice()
{
    if (!isSeveralChosen())
        return d->selectedDevice.isAccessGranted() ? nullptr : &d->selectedDevice;
    // The loop variable is a non-const reference so that the pointer leads into the stored list.
    // It holds only until chooseDevices() or clearFoundDevices() changes that list.
    for (CNeroviaDev &chosen : d->chosenDevices) {
        if (!chosen.isAccessGranted())
            return &chosen;
    }
    return nullptr;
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

// Null until the Discover page has been shown with a configured link. The window keeps ownership.
CBootLoaderUsbRelay *CMyWizard::usbRelay() const
{
    return d->usbRelay.get();
}

void CMyWizard::setPortWarnings(const QStringList &warnings)
{
    d->portWarnings = warnings;
}

QStringList CMyWizard::portWarnings() const
{
    return d->portWarnings;
}

const QList<CNeroviaDev> &CMyWizard::foundDevices() const
{
    return d->foundDevices;
}

void CMyWizard::addFoundDevice(const CNeroviaDev &device)
{
    d->foundDevices.append(device);
}

// Removes the first equal entry and stops there, as the positions after it have shifted. A device
// not in the list changes nothing.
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
    // The three go together: a selected device left behind would make selectDevice() keep its old
    // copy when the same device is found again, and chooseDevices() would do likewise.
    d->foundDevices.clear();
    d->selectedDevice = CNeroviaDev();
    d->chosenDevices.clear();
}

// A reference to the stored device: what a page changes through it is what the page flow and the
// other pages see.
CNeroviaDev &CMyWizard::selectedDevice()
{
    return d->selectedDevice;
}

void CMyWizard::selectDevice(const CNeroviaDev &device)
{
    // For the same antId() the stored copy stays, with any access granted to it, and the data in
    // the argument is dropped.
    if (device.antId() != d->selectedDevice.antId())
        d->selectedDevice = device;
}

const QList<CNeroviaDev> &CMyWizard::chosenDevices() const
{
    return d->chosenDevices;
}

void CMyWizard::chooseDevices(const QList<CNeroviaDev> &devices)
{
    // Built aside because the lookup still needs the old list. With A and B chosen before and B
    // and C passed now, the result is the old copy of B and the new C; A is dropped.
    QList<CNeroviaDev> chosen;
    chosen.reserve(devices.size());
    for (const CNeroviaDev &device : devices) {
        const auto known = std::find_if(d->chosenDevices.cbegin(), d->chosenDevices.cend(),
            [&device](const CNeroviaDev &c) { return c.antId() == device.antId(); });
        chosen.append(known != d->chosenDevices.cend() ? *known : device);
    }
    d->chosenDevices = chosen;
}

void CMyWizard::updateChosenDevice(int index, const CNeroviaDev &device)
{
    // The position and the identifier must both match. An update for a list that has changed since
    // is ignored rather than written over another device.
    if (index >= 0 && index < d->chosenDevices.size()
        && d->chosenDevices.at(index).antId() == device.antId())
        d->chosenDevices[index] = device;
}

bool CMyWizard::isSeveralChosen() const
{
    return d->chosenDevices.size() > 1;
}

void CMyWizard::setDeviceResults(const QList<DeviceResult> &results)
{
    d->deviceResults = results;
}

QList<CMyWizard::DeviceResult> CMyWizard::deviceResults() const
{
    return d->deviceResults;
}

QString CMyWizard::deviceFilter() const
{
    return d->deviceFilter;
}

void CMyWizard::setDeviceFilter(const QString &filter)
{
    d->deviceFilter = filter;
}

// Gives access to the one image object of the window, which openImageFile() reuses for each file.
CBootLoaderImage &CMyWizard::imageFile()
{
    return d->imageFile;
}

bool CMyWizard::openImageFile(const QString &fileName)
{
    // Closed before anything else, so the previous file is let go even when the name is empty or
    // the new file can't be opened. In the latter case the result is false and the new name stays
    // set.
    d->imageFile.close();
    if (fileName.isEmpty())
        return true;
    d->imageFile.setFileName(fileName);
    return d->imageFile.open(QIODevice::ReadOnly);
}

// Starts the record of a run afresh. Call it before setDeviceResults(), setUpgradeReport() and
// setUpgradeFailure(): called after them, it wipes what they stored.
void CMyWizard::setUpgradeResult(int result, int detail)
{
    d->upgradeResult = result;
    d->upgradeResultDetail = detail;
    d->upgradeFailure.clear();
    d->deviceResults.clear();
    setUpgradeReport(QString(), QString(), false);
}

void CMyWizard::setUpgradeReport(
    const QString &details, const QString &backupFolder, bool newSoftwareInstalled)
{
    // Replaces all three values at once and leaves the failure summary and the results alone.
    d->upgradeDetails = details;
    d->upgradeBackupFolder = backupFolder;
    d->newSoftwareInstalled = newSoftwareInstalled;
}

QString CMyWizard::upgradeDetails() const
{
    return d->upgradeDetails;
}

void CMyWizard::setUpgradeFailure(const QString &summary)
{
    d->upgradeFailure = summary;
}

QString CMyWizard::upgradeFailure() const
{
    return d->upgradeFailure;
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

// Reads from the resources built into the program, unlike configuredPicture(), and does not cache.
// An unknown name gives a null picture.
QPixmap CMyWizard::picture(const QString &name)
{
    return QPixmap(QStringLiteral(":/app/res/") + name);
}

void CMyWizard::slotAuthenticated()
{
    // The finished authentication is ended first, because slotNext() may begin the next one for
    // another locked device.
    WizardHelpers::endAuthentication(this);
    slotNext();
}

// Takes no step, so the device stays locked and pressing Next asks again.
void CMyWizard::slotAuthenticationFailed()
{
    WizardHelpers::endAuthentication(this);
}
