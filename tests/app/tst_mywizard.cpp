/*
 * Runs the upgrade wizard's window and pages under Qt Test and checks page order, window size,
 * device choice, closing, the caption and the start-up checks. The mode (GUI test, expert,
 * auto-run) comes from application properties, which outlive a wizard, so they are cleared around
 * each test and usually set before the wizard is made. The page tests mostly jump to a page with
 * showPage(), supply devices or a result, call slotNext() and compare the index of the page they
 * land on. Functions ending in _data supply the rows for the test named before the suffix. The
 * network namespace and the temporary directory are shared by the whole run.
 */
#include "appproperties.h"
#include "bootloaderimage.h"
#include "bootloaderusbrelay.h"
#include "deviceview.h"
#include "deviceviewitem.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pagediscoverimpl.h"
#include "pageselectdeviceimpl.h"
#include "pagetestaccess_p.h"
#include "pageupgradeimpl.h"
#include "testsupport.h"
#include "usbcontroller.h"
#include "windowsizememory.h"
#include "wizardlaunch.h"
#include "wizardtestsupport.h"

#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using WizardTest::BoxAnswerer;
using WizardTest::clearProperties;

// The wizard's pages search the network when shown: the whole test runs in a namespace of its
// own that has nothing but its loopback interface, so nothing leaves it.
class tst_MyWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pages();
    void welcomePageFirst_data();
    void welcomePageFirst();
    void pagesFollowTheFirstFrame();
    void naturalSizeIsTheFirstShowsSize();
    void wrongRememberedSizeIsPutRight();
    void flow_data();
    void flow();
    void guiTestWalksEveryPage();
    void usbRelayIsMadeOnceBeforeDiscover();
    void upToDateDeviceSkipsTheUpgrade();
    void closeAsks_data();
    void closeAsks();
    void authenticationCanceledStaysOnTheDevicePage();
    void everyChosenDeviceIsUnlockedFirst();
    void selectDeviceKeepsTheSameIdentifier();
    void foundDeviceList();
    void caption_data();
    void caption();
    void startupChecks_data();
    void startupChecks();

private:
    // Stays null until initTestCase() has passed its root check, then lives as long as the test
    // object.
    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    QTemporaryDir dir;
};

namespace {

// A device in its bootloader asks for no password, so the flow does not stop for one.
CNeroviaDev bootLoaderDevice(const QString &antId)
{
    // The last argument sets this device apart from the locked ones, which the password tests make
    // with true.
    return CNeroviaDev(QStringLiteral("Nerovia"), antId, false);
}

// Takes "name=value" or a bare "name", which gets the value "1": "AutoRun=continue" sets AutoRun
// to "continue", "GuiTest" sets GuiTest to "1".
void setProperties(const QStringList &properties)
{
    for (const QString &p : properties) {
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        // Without '=' eq is -1, and left(-1) returns the whole string, so the name needs no case
        // of its own. Only the first '=' splits; later ones stay in the value.
        CApplication::instance()->setProperty(
            p.left(eq), eq < 0 ? QStringLiteral("1") : p.mid(eq + 1));
    }
}

// The size the first show gives a wizard made with all its pages at once, and the size it
// measures for itself then (into natural); invalid when the window was never exposed.
QSize firstShowSize(QSize *natural = nullptr)
{
    CMyWizard wizard;
    wizard.show();
    // Leaves natural untouched on this way out, so callers check the returned size before they use
    // either.
    if (!QTest::qWaitForWindowExposed(&wizard))
        return QSize();
    if (natural)
        *natural = wizard.naturalSize();
    // Marked as finished, the wizard closes without asking. Otherwise the question that
    // closeAsks() expects would come up here with nobody to answer it.
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    wizard.close();
    // close() only hides this window, which lives on the stack, so its last size can still be
    // read.
    return wizard.size();
}

} // namespace

void tst_MyWizard::initTestCase()
{
    // Entering a new network namespace takes root rights, so this check comes first. When
    // initTestCase() fails, Qt Test runs none of the tests, so no page gets to search the real
    // network.
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(lab->enterNewNamespace(QStringLiteral("wiz")), qPrintable(lab->lastError()));
}

void tst_MyWizard::init()
{
    // Needed as well as the call in cleanup(): the first test has no cleanup() before it.
    clearProperties();
}

void tst_MyWizard::cleanup()
{
    // Comes before the check below, which returns when it fails and would leave the properties to
    // the next test.
    clearProperties();
    // topLevelWidgets() lists hidden windows too, so hiding one is not enough: it must have been
    // destroyed. The tests keep their wizards on the stack, which sees to that before cleanup()
    // runs.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

void tst_MyWizard::pages()
{
    CMyWizard wizard;
    QCOMPARE(wizard.pageCount(), int(CMyWizard::PageCount));
    // The position in this array is the page's index, so it must follow the order of the wizard's
    // page constants. A page added to the wizard needs its name here at the same place, because
    // the loop runs to pageCount().
    const char *const classes[] = {"CPageWelcomeImpl", "CPageLicenseImpl", "CPageDiscoverImpl",
        "CPageNotFoundImpl", "CPageSelectDeviceImpl", "CPageDeviceImpl", "CPageSelectImageImpl",
        "CPageOverviewImpl", "CPageUpgradeImpl", "CPageFailedImpl", "CPageCompletionImpl"};
    for (int i = 0; i < wizard.pageCount(); ++i) {
        QCOMPARE(wizard.page(i)->metaObject()->className(), classes[i]);
        // 500 by 330 at least, more where the page's texts need it.
        QVERIFY2(wizard.page(i)->minimumSizeHint().width() >= 500
                && wizard.page(i)->minimumSizeHint().height() >= 330,
            classes[i]);
        // The license page's state is left open here; tests that rely on it set it themselves. Of
        // the others only the failed page starts as not appropriate, which is why a successful
        // upgrade goes from the upgrade page straight to the completion page.
        if (i != CMyWizard::PageLicense)
            QCOMPARE(wizard.page(i)->appropriate(), i != CMyWizard::PageFailed);
    }
    QCOMPARE(wizard.upgradeResult(), 0);
    QVERIFY(!wizard.imageFile().isOpen());
    // An empty name counts as success, a name without a file behind it as failure.
    QVERIFY(wizard.openImageFile(QString()));
    QVERIFY(!wizard.openImageFile(dir.filePath(QStringLiteral("missing.bin"))));

    setProperties({QStringLiteral("GuiTest")});
    // Made after the property is set. The first wizard, made without it, gave the opposite answer
    // for the same page.
    CMyWizard guiTest;
    QVERIFY(guiTest.page(CMyWizard::PageFailed)->appropriate());
}

void tst_MyWizard::welcomePageFirst_data()
{
    QTest::addColumn<QStringList>("properties");
    QTest::newRow("plain") << QStringList {};
    QTest::newRow("GUI test") << QStringList {QStringLiteral("GuiTest")};
    QTest::newRow("expert") << QStringList {QStringLiteral("expertMode")};
}

// A wizard that makes its pages after the Welcome page ends up with the same pages as one that
// makes them all at once, and Next before they are made goes where it goes there.
void tst_MyWizard::welcomePageFirst()
{
    QFETCH(QStringList, properties);
    setProperties(properties);
    CMyWizard now;
    CMyWizard later(nullptr, nullptr, CMyWizard::WelcomePageFirst);
    QCOMPARE(later.pageCount(), 1);
    QCOMPARE(later.page(0)->metaObject()->className(), "CPageWelcomeImpl");
    // Made before the first buildPages(), because a spy counts only what is emitted after it
    // connects.
    QSignalSpy built(&later, &CMyWizard::pagesBuilt);
    later.buildPages();
    QCOMPARE(built.size(), 1);
    // A second call must do nothing: the signal count stays at 1 and no page is added twice.
    later.buildPages();
    QCOMPARE(built.size(), 1);
    QCOMPARE(later.pageCount(), now.pageCount());
    for (int i = 0; i < now.pageCount(); ++i) {
        CWizardPage *made = later.page(i);
        CWizardPage *expected = now.page(i);
        QCOMPARE(made->metaObject()->className(), expected->metaObject()->className());
        QCOMPARE(made->objectName(), expected->objectName());
        QCOMPARE(made->appropriate(), expected->appropriate());
        QCOMPARE(made->title(), expected->title());
        QCOMPARE(made->pixmap().toImage(), expected->pixmap().toImage());
        // findChildren() goes through all levels, and the lists are compared index by index, so a
        // widget made in another order fails as well as a missing one.
        const QList<QWidget *> madeChildren = made->findChildren<QWidget *>();
        const QList<QWidget *> expectedChildren = expected->findChildren<QWidget *>();
        // Must hold before the loop, which uses one list's size to index both.
        QCOMPARE(madeChildren.size(), expectedChildren.size());
        for (int c = 0; c < madeChildren.size(); ++c) {
            QCOMPARE(madeChildren.at(c)->objectName(), expectedChildren.at(c)->objectName());
            QCOMPARE(
                madeChildren.at(c)->accessibleName(), expectedChildren.at(c)->accessibleName());
        }
    }

    // Neither buildPages() nor show() is called on this wizard, so going to the next page has to
    // bring in the rest. The target is compared with that of the complete wizard, not with a fixed
    // page, because the row's properties may change it.
    CMyWizard early(nullptr, nullptr, CMyWizard::WelcomePageFirst);
    early.showPage(early.page(CMyWizard::PageWelcome));
    now.showPage(now.page(CMyWizard::PageWelcome));
    early.slotNext();
    now.slotNext();
    QCOMPARE(early.pageCount(), int(CMyWizard::PageCount));
    QCOMPARE(early.indexOf(early.currentPage()), now.indexOf(now.currentPage()));
}

// Shown with the Welcome page alone, the wizard makes the others once its first frame is out.
void tst_MyWizard::pagesFollowTheFirstFrame()
{
    CMyWizard wizard(nullptr, nullptr, CMyWizard::WelcomePageFirst);
    // Connected before show(), since the wait for exposure runs the event loop and the signal may
    // already come during it.
    QSignalSpy built(&wizard, &CMyWizard::pagesBuilt);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    // Says nothing about the page count: the other pages may or may not have been made by now.
    QCOMPARE(wizard.indexOf(wizard.currentPage()), int(CMyWizard::PageWelcome));
    QTRY_COMPARE(built.size(), 1);
    QCOMPARE(wizard.pageCount(), int(CMyWizard::PageCount));
    QCOMPARE(wizard.indexOf(wizard.currentPage()), int(CMyWizard::PageWelcome));
    // The late pages are made while the window is already visible and must not appear over the
    // Welcome page.
    QVERIFY(wizard.page(CMyWizard::PageDiscover)->isHidden());
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    wizard.close();
}

// The size that the launch remembers is the one the first show gives a wizard with all its
// pages; shown at that size with the Welcome page alone, the wizard keeps it once all pages
// are made.
void tst_MyWizard::naturalSizeIsTheFirstShowsSize()
{
    QSize natural;
    // natural starts as an invalid QSize, so if the window was never exposed the validity check
    // below stops the test before the two are compared.
    const QSize size = firstShowSize(&natural);
    QVERIFY(size.isValid());
    QCOMPARE(natural, size);
    CMyWizard later(nullptr, nullptr, CMyWizard::WelcomePageFirst);
    // Without this difference the test would prove nothing: the window would have the right size
    // even if the remembered one were ignored.
    QVERIFY2(later.naturalSize() != size, "the Welcome page alone gives the window its size");
    // Set before show(), so the first frame already has the final size and the pages made later
    // must not move it.
    later.resize(size);
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QTRY_COMPARE(later.pageCount(), int(CMyWizard::PageCount));
    QCOMPARE(later.size(), size);
    // The same call gave another size above, when the wizard had the Welcome page alone.
    QCOMPARE(later.naturalSize(), size);
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    later.close();
}

// A remembered size that the pages do not give (a change the key misses) is put right as soon
// as the pages are made, and the right one is remembered.
void tst_MyWizard::wrongRememberedSizeIsPutRight()
{
    const QSize size = firstShowSize();
    QVERIFY(size.isValid());
    // Lower than the pages need, not lower than the Welcome page alone needs.
    const QSize wrong = size - QSize(0, 60);
    // Declared before the wizard, so it outlives the connection below, whose lambda holds a
    // reference to it.
    const CWindowSizeMemory memory(dir.filePath(QStringLiteral("window-size")));
    QVERIFY(memory.remember("key", wrong));
    CMyWizard later(nullptr, nullptr, CMyWizard::WelcomePageFirst);
    later.resize(memory.size("key"));
    // Connected before show(), because the pages follow the first frame by themselves. With the
    // wizard as context object the connection ends with it.
    QObject::connect(&later, &CMyWizard::pagesBuilt, &later,
        [&later, &memory] { keepNaturalSize(&later, memory, "key"); });
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    // The window first opens at the remembered size, wrong as it is; the correction comes with
    // pagesBuilt, so the next check polls for it.
    QCOMPARE(later.size(), wrong);
    QTRY_COMPARE(later.size(), size);
    // The right size has replaced the wrong one under the same key, so the next launch would open
    // at it.
    QCOMPARE(memory.size("key"), size);
    // The user may make the window larger, never smaller than its pages need.
    later.resize(size + QSize(10, 10));
    QTRY_COMPARE(later.size(), size + QSize(10, 10));
    later.resize(size - QSize(50, 50));
    QCoreApplication::processEvents();
    // The exact size is left open; it must just not fall below the minimum. The check for 500
    // keeps the comparison from passing with a minimum of 0.
    QVERIFY2(later.width() >= later.minimumWidth() && later.height() >= later.minimumHeight()
            && later.minimumWidth() >= 500,
        qPrintable(QStringLiteral("%1x%2").arg(later.width()).arg(later.height())));
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    later.close();
}

// Each row starts on page "from" with the given number of found devices and one upgrade result,
// presses Next once and names the page expected then. The detail is the upgrade step at which the
// result arose.
void tst_MyWizard::flow_data()
{
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("detail");
    QTest::addColumn<int>("expected");

    const QStringList none;
    QTest::newRow("welcome") << none << int(CMyWizard::PageWelcome) << 0 << 0 << 0
                             << int(CMyWizard::PageLicense);
    QTest::newRow("license") << none << int(CMyWizard::PageLicense) << 0 << 0 << 0
                             << int(CMyWizard::PageDiscover);
    QTest::newRow("no device") << none << int(CMyWizard::PageDiscover) << 0 << 0 << 0
                               << int(CMyWizard::PageNotFound);
    QTest::newRow("one device") << none << int(CMyWizard::PageDiscover) << 1 << 0 << 0
                                << int(CMyWizard::PageDevice);
    QTest::newRow("two devices") << none << int(CMyWizard::PageDiscover) << 2 << 0 << 0
                                 << int(CMyWizard::PageSelectDevice);
    // The same single device as in the row above, but expert mode shows the list instead of going
    // straight to the device page.
    QTest::newRow("expert, one device")
        << QStringList {QStringLiteral("expertMode")} << int(CMyWizard::PageDiscover) << 1 << 0 << 0
        << int(CMyWizard::PageSelectDevice);
    QTest::newRow("device granted")
        << none << int(CMyWizard::PageDevice) << 1 << 0 << 0 << int(CMyWizard::PageSelectImage);
    QTest::newRow("upgrade ok") << none << int(CMyWizard::PageUpgrade) << 1 << 0 << 0
                                << int(CMyWizard::PageCompletion);
    // The same error as in the next row, told apart by the step alone: at StepGetInfo the upgrade
    // counts as done, at StepStartup it has failed.
    QTest::newRow("password after the restart")
        << none << int(CMyWizard::PageUpgrade) << 1 << int(CNeroviaDev::ErrorAuthentication)
        << int(CUpgradeSession::StepGetInfo) << int(CMyWizard::PageCompletion);
    QTest::newRow("password before the restart")
        << none << int(CMyWizard::PageUpgrade) << 1 << int(CNeroviaDev::ErrorAuthentication)
        << int(CUpgradeSession::StepStartup) << int(CMyWizard::PageFailed);
    QTest::newRow("transfer failed")
        << none << int(CMyWizard::PageUpgrade) << 1 << int(CNeroviaDev::ErrorTransfer)
        << int(CUpgradeSession::StepTransfer) << int(CMyWizard::PageFailed);
    // The one row that goes backwards: Next on the last page returns to the discover page for
    // another device.
    QTest::newRow("auto-run continue")
        << QStringList {QStringLiteral("AutoRun=continue"), QStringLiteral("AutoRunTimeout=60000")}
        << int(CMyWizard::PageCompletion) << 1 << 0 << 0 << int(CMyWizard::PageDiscover);
}

void tst_MyWizard::flow()
{
    QFETCH(QStringList, properties);
    QFETCH(int, from);
    QFETCH(int, devices);
    QFETCH(int, result);
    QFETCH(int, detail);
    QFETCH(int, expected);

    setProperties(properties);
    CMyWizard wizard;
    // Set by hand so that the "welcome" row reaches the license page whatever state the page
    // starts in.
    wizard.page(CMyWizard::PageLicense)->setAppropriate(true);
    wizard.showPage(wizard.page(from));
    // The discover page empties the list when shown; what it found comes after that.
    for (int i = 0; i < devices; ++i)
        wizard.addFoundDevice(bootLoaderDevice(QStringLiteral("NV%1").arg(i)));
    // Rows that start after the discover page need a device chosen, as the user would have by
    // then. Rows that start on it leave the choice to slotNext(), which the last check relies on.
    // The comparison depends on the order of the page constants.
    if (from > CMyWizard::PageDiscover && devices > 0)
        wizard.selectDevice(wizard.foundDevices().first());
    // Set after showPage() and before slotNext(), which picks the completion or the failed page
    // from it.
    wizard.setUpgradeResult(result, detail);

    wizard.slotNext();
    QCOMPARE(wizard.indexOf(wizard.currentPage()), expected);
    if (from == CMyWizard::PageLicense)
        QVERIFY2(!wizard.page(CMyWizard::PageLicense)->appropriate(),
            "an accepted agreement is skipped on the way back");
    // With one device found, Next selects it unasked; it is NV0 because the numbering above starts
    // at 0.
    if (expected == CMyWizard::PageDevice)
        QCOMPARE(wizard.selectedDevice().antId(), QStringLiteral("NV0"));
}

void tst_MyWizard::guiTestWalksEveryPage()
{
    setProperties({QStringLiteral("GuiTest")});
    CMyWizard wizard;
    // Skipped, the license page would be missing from the list of pages shown.
    wizard.page(CMyWizard::PageLicense)->setAppropriate(true);
    wizard.show();
    // Holds the page that show() opened; the loop adds one for each Next, so 11 pages take 10
    // steps and must give 0 to 10 in order.
    QList<int> shown {wizard.indexOf(wizard.currentPage())};
    for (int i = 1; i < wizard.pageCount(); ++i) {
        // slotNext() is called directly and would not notice a disabled button, so the button is
        // checked on its own.
        QVERIFY2(wizard.nextButton()->isEnabled(),
            qPrintable(QStringLiteral("Next is disabled on page %1").arg(shown.last())));
        wizard.slotNext();
        shown.append(wizard.indexOf(wizard.currentPage()));
    }
    QList<int> all;
    for (int i = 0; i < CMyWizard::PageCount; ++i)
        all.append(i);
    QCOMPARE(shown, all);
    QVERIFY2(wizard.CWidget::isEnabled(), "no authentication may run in GUI-test mode");
    // No device was added here, so this one comes from GUI-test mode itself.
    QCOMPARE(wizard.selectedDevice().antId(), QStringLiteral("012345678"));
    wizard.hide();
}

void tst_MyWizard::upToDateDeviceSkipsTheUpgrade()
{
    QString error;
    // The image carries the same version and variant as the device made below, which is what makes
    // the device up to date.
    const QString image = WizardTest::writeImage(dir.filePath(QStringLiteral("same.bin")),
        {QStringLiteral("--image-version"), QStringLiteral("5.2.0.8.1"),
            QStringLiteral("--image-variant"), QStringLiteral("AA")},
        &error);
    // An empty path means the image could not be written; error then says why.
    QVERIFY2(!image.isEmpty(), qPrintable(error));

    CMyWizard wizard;
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("NV1"), true);
    device.setProperty(QStringLiteral("_BUILD"), QStringLiteral("5.2.0.8.1"));
    device.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("AA"));
    wizard.selectDevice(device);
    QVERIFY(wizard.openImageFile(image));
    QCOMPARE(wizard.imageFile().version(), QStringLiteral("5.2.0.8.1"));

    wizard.showPage(wizard.page(CMyWizard::PageSelectImage));
    // Called directly to see the decision before the page is shown: it compares image and device,
    // sets UpgradeRequired and decides whether the upgrade page is appropriate.
    wizard.aboutToShowPage(wizard.page(CMyWizard::PageOverview));
    QCOMPARE(CApplication::instance()->property(AppProperty::UpgradeRequired), QStringLiteral("0"));
    QVERIFY(!wizard.page(CMyWizard::PageUpgrade)->appropriate());
    wizard.showPage(wizard.page(CMyWizard::PageOverview));
    QVERIFY2(wizard.nextButton()->isEnabled(), "an up-to-date device needs no confirmation");
    wizard.slotNext();
    // From page 7 to page 10: the upgrade page was ruled out above, and the failed page is not
    // appropriate outside GUI-test mode.
    QCOMPARE(wizard.indexOf(wizard.currentPage()), int(CMyWizard::PageCompletion));

    // Forced, the same image is installed again.
    setProperties({QStringLiteral("forceUpgrade")});
    // The same wizard, device and image as before: the decision must be made anew on each call,
    // and the upgrade page must become appropriate again.
    wizard.aboutToShowPage(wizard.page(CMyWizard::PageOverview));
    QCOMPARE(CApplication::instance()->property(AppProperty::UpgradeRequired), QStringLiteral("1"));
    QVERIFY(wizard.page(CMyWizard::PageUpgrade)->appropriate());
}

void tst_MyWizard::closeAsks_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::newRow("failed, no") << int(CMyWizard::PageFailed) << int(QMessageBox::No) << true
                                << false;
    QTest::newRow("failed, yes") << int(CMyWizard::PageFailed) << int(QMessageBox::Yes) << true
                                 << true;
    QTest::newRow("welcome, no") << int(CMyWizard::PageWelcome) << int(QMessageBox::No) << true
                                 << false;
    // The answer is not used, because a finished wizard asks nothing; No shows that the window
    // closes regardless.
    QTest::newRow("completion") << int(CMyWizard::PageCompletion) << int(QMessageBox::No) << false
                                << true;
}

void tst_MyWizard::closeAsks()
{
    QFETCH(int, page);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);

    // In GUI-test mode the failed page is appropriate too, so the loop below can reach it with
    // Next alone.
    setProperties({QStringLiteral("GuiTest")});
    CMyWizard wizard;
    wizard.show();
    // Reaching the completion page the way the user does marks the wizard finished.
    while (wizard.indexOf(wizard.currentPage()) < page)
        wizard.slotNext();
    QCOMPARE(wizard.indexOf(wizard.currentPage()), page);

    // Must exist before close(): the question is asked and answered inside that call, which
    // returns with the outcome.
    BoxAnswerer answerer {QMessageBox::StandardButton(answer)};
    const bool accepted = wizard.close();
    QCOMPARE(accepted, closed);
    QCOMPARE(!answerer.texts.isEmpty(), asked);
    if (asked)
        QCOMPARE(answerer.texts.first(),
            QStringLiteral("The Wizard has not finished upgrading your Nerovia. \n\nAre you sure "
                           "you want to close the Wizard?"));
    // After No the window is still open. hide() sends no close event, so the question does not
    // come up again.
    wizard.hide();
}

void tst_MyWizard::authenticationCanceledStaysOnTheDevicePage()
{
    CMyWizard wizard;
    wizard.show();
    wizard.showPage(wizard.page(CMyWizard::PageDiscover));
    // Added after showPage(), since showing the discover page empties the list. The last argument,
    // true, makes this a device that asks for a password.
    wizard.addFoundDevice(CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NVLOCK"), true));
    wizard.slotNext();
    QCOMPARE(wizard.indexOf(wizard.currentPage()), int(CMyWizard::PageDevice));
    QVERIFY(!wizard.selectedDevice().isAccessGranted());

    // Must exist before slotNext(), which opens the password dialog and comes back once it is
    // closed.
    WizardTest::DialogCloser closer;
    // Made after the device page was first shown, so a count of 1 means that the page was shown
    // once more after the cancelled password.
    QSignalSpy shown(wizard.page(CMyWizard::PageDevice), &CWizardPage::setActive);
    wizard.slotNext();
    QVERIFY2(closer.closed.contains(QStringLiteral("CEnterPasswordDlg")),
        qPrintable(closer.closed.join(QLatin1Char(','))));
    QCOMPARE(wizard.indexOf(wizard.currentPage()), int(CMyWizard::PageDevice));
    QCOMPARE(shown.count(), 1);
    QVERIFY2(wizard.CWidget::isEnabled(), "the window must take input again");
    wizard.hide();
}

// Several devices chosen: the highlighted one grants access, another does not. The list is
// not left until that one is unlocked too; a cancelled password keeps the list.
void tst_MyWizard::everyChosenDeviceIsUnlockedFirst()
{
    setProperties({QStringLiteral("expertMode")});
    CMyWizard wizard;
    wizard.show();
    wizard.showPage(wizard.page(CMyWizard::PageDiscover));
    // No device has been found yet; expert mode goes to the list all the same instead of the page
    // for no device.
    wizard.slotNext();
    auto *page = static_cast<CPageSelectDeviceImpl *>(wizard.page(CMyWizard::PageSelectDevice));
    QCOMPARE(wizard.currentPage(), page);
    auto *form = CPageTestAccess::form(page);
    // Puts devices into the page's list directly, so the test does not depend on a network search.
    CPageTestAccess::deviceFound(page, bootLoaderDevice(QStringLiteral("NV0001")));
    CPageTestAccess::deviceFound(
        page, CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NVLOCK"), true));
    for (int i = 0; i < form->deviceView->topLevelItemCount(); ++i)
        form->deviceView->topLevelItem(i)->setSelected(true);
    // NoUpdate moves the highlight without touching the selection. The default command could
    // reduce the selection to this one item, and the test would no longer have several devices
    // chosen.
    form->deviceView->setCurrentItem(
        form->deviceView->findItem(QStringLiteral("NV0001")), 0, QItemSelectionModel::NoUpdate);

    WizardTest::DialogCloser closer;
    wizard.slotNext();
    QVERIFY(wizard.isSeveralChosen());
    QCOMPARE(wizard.selectedDevice().antId(), QStringLiteral("NV0001"));
    // The highlighted NV0001 needs no password, so the dialog that was closed belongs to NVLOCK.
    QVERIFY2(closer.closed.contains(QStringLiteral("CEnterPasswordDlg")),
        qPrintable(closer.closed.join(QLatin1Char(','))));
    QCOMPARE(wizard.currentPage(), page);
    QVERIFY2(wizard.CWidget::isEnabled(), "the window must take input again");
    wizard.hide();
}

void tst_MyWizard::selectDeviceKeepsTheSameIdentifier()
{
    CMyWizard wizard;
    CNeroviaDev first(QStringLiteral("First"), QStringLiteral("NV1"), false);
    wizard.selectDevice(first);
    QCOMPARE(wizard.selectedDevice().name(), QStringLiteral("First"));
    // Same identifier NV1, so the first device stays and this name is ignored. A device found
    // again thus does not replace the one in use; only another identifier, NV2 below, does.
    wizard.selectDevice(CNeroviaDev(QStringLiteral("Second"), QStringLiteral("NV1"), false));
    QCOMPARE(wizard.selectedDevice().name(), QStringLiteral("First"));
    wizard.selectDevice(CNeroviaDev(QStringLiteral("Third"), QStringLiteral("NV2"), false));
    QCOMPARE(wizard.selectedDevice().name(), QStringLiteral("Third"));
}

void tst_MyWizard::foundDeviceList()
{
    CMyWizard wizard;
    wizard.addFoundDevice(bootLoaderDevice(QStringLiteral("A")));
    wizard.addFoundDevice(bootLoaderDevice(QStringLiteral("B")));
    // A second A is kept as an entry of its own. The removal below takes the first match alone: A,
    // B, A becomes B, A, hence size 2 with B in front.
    wizard.addFoundDevice(bootLoaderDevice(QStringLiteral("A")));
    wizard.removeFoundDevice(bootLoaderDevice(QStringLiteral("A")));
    QCOMPARE(wizard.foundDevices().size(), 2);
    QCOMPARE(wizard.foundDevices().first().antId(), QStringLiteral("B"));
    // An identifier that is not in the list changes nothing.
    wizard.removeFoundDevice(bootLoaderDevice(QStringLiteral("unknown")));
    QCOMPARE(wizard.foundDevices().size(), 2);
    wizard.selectDevice(wizard.foundDevices().first());
    // Clearing the list also drops the selected device, so its identifier is empty afterwards.
    wizard.clearFoundDevices();
    QVERIFY(wizard.foundDevices().isEmpty());
    QVERIFY(wizard.selectedDevice().antId().isEmpty());
}

// The suffixes do not add up: where two modes are set, the caption names one of them.
void tst_MyWizard::caption_data()
{
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("auto-run") << QStringList {QStringLiteral("AutoRun=continue")}
                              << QStringLiteral(" - AutoRun:0");
    QTest::newRow("auto-run and expert") << QStringList {QStringLiteral("AutoRun=continue"),
        QStringLiteral("expertMode=1")} << QStringLiteral(" - Expert");
    // Being set is not enough for this property: with the value 0 the caption stays plain, with 1
    // it gets the suffix.
    QTest::newRow("AutoStartBOOTP 0")
        << QStringList {QStringLiteral("AutoStartBOOTP=0")} << QString();
    QTest::newRow("AutoStartBOOTP 1")
        << QStringList {QStringLiteral("AutoStartBOOTP=1")} << QStringLiteral(" - AutoStartBOOTP");
    QTest::newRow("gui test last")
        << QStringList {QStringLiteral("expertMode=1"), QStringLiteral("guiTest=1")}
        << QStringLiteral(" - GuiTest");
}

void tst_MyWizard::caption()
{
    QFETCH(QStringList, properties);
    QFETCH(QString, suffix);
    setProperties(properties);
    QCOMPARE(wizardCaption(QStringLiteral("Nerovia Upgrade Wizard")),
        QStringLiteral("Nerovia Upgrade Wizard") + suffix);
}

void tst_MyWizard::startupChecks_data()
{
    QTest::addColumn<QStringList>("addresses"); // first address of each interface, "" for none
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("message");
    QTest::newRow("no interface") << QStringList() << false
                                  << QStringLiteral("The Wizard can't start up because the "
                                                    "Internet Protocol was not found on your "
                                                    "computer.\nPlease make sure you have "
                                                    "installed the Internet Protocol (TCP/IP) on "
                                                    "your computer and try again.");
    QTest::newRow("loopback only")
        << QStringList {QStringLiteral("127.0.0.1")} << true << QString();
    QTest::newRow("0.0.0.0 then real")
        << QStringList {QStringLiteral("0.0.0.0"), QStringLiteral("10.1.0.1")} << true << QString();
    QTest::newRow("interface without address") << QStringList {QString()} << true << QString();
}

void tst_MyWizard::startupChecks()
{
    QFETCH(QStringList, addresses);
    QFETCH(bool, passes);
    QFETCH(QString, message);
    QList<CIpInterface> interfaces;
    int index = 1;
    for (const QString &address : addresses) {
        CIpInterface intf(index++);
        if (!address.isEmpty())
            intf.addAddress(CIpAddress(address + QStringLiteral("/8")));
        interfaces.append(intf);
    }
    QWidget parent;
    // Must exist before the call, which waits for its message box to be answered.
    BoxAnswerer answerer {QMessageBox::Ok};
    // The leading :: is needed, because inside the class the plain name means this test method and
    // hides the function under test.
    QCOMPARE(::startupChecks(&parent, interfaces), passes);
    // A row with a message expects exactly that one text, so a second box would fail it too.
    if (message.isEmpty())
        QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
    else
        QCOMPARE(answerer.texts, QStringList {message});
}

void tst_MyWizard::usbRelayIsMadeOnceBeforeDiscover()
{
    CApplication *app = CApplication::instance();
    // The configuration belongs to the application, so the link must not stay for later tests. The
    // guard also runs when a check fails and returns early, and, being declared first, only after
    // the wizard below is gone.
    const auto forget = qScopeGuard(
        [app, this] { app->loadConfiguration(dir.filePath(QStringLiteral("none.config"))); });
    // Without a link in the configuration no USB device is looked for at all.
    {
        CMyWizard wizard;
        wizard.aboutToShowPage(wizard.page(CMyWizard::PageDiscover));
        QVERIFY(!wizard.usbRelay());
    }
    QFile config(dir.filePath(QStringLiteral("usb.config")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("<configuration><UsbFrameSocket>" + dir.filePath(QStringLiteral("usb")).toUtf8()
        + "</UsbFrameSocket></configuration>");
    // Closed before loading, so that the buffered text is in the file when it is opened by name.
    config.close();
    QVERIFY(app->loadConfiguration(config.fileName()));
    CMyWizard wizard;
    // Neither making the wizard nor the Welcome page creates the relay, although the link is
    // configured by now; the discover page does.
    QVERIFY(!wizard.usbRelay());
    wizard.aboutToShowPage(wizard.page(CMyWizard::PageWelcome));
    QVERIFY(!wizard.usbRelay());
    wizard.aboutToShowPage(wizard.page(CMyWizard::PageDiscover));
    CBootLoaderUsbRelay *relay = wizard.usbRelay();
    QVERIFY(relay);
    // The link's timings: the relay's own tests run with shorter ones.
    QCOMPARE(relay->retryInterval(), 2500);
    QCOMPARE(relay->trafficTimeout(), 10000);
    QCOMPARE(relay->usbController()->watchdogInterval(), 5000);
    // Nobody listens at the socket: no device, and the relay keeps looking.
    QVERIFY(!relay->usbController()->isConnected());
    // The discover page can be reached again, for instance from the completion page. The same
    // pointer shows that the relay was kept and not made a second time.
    wizard.aboutToShowPage(wizard.page(CMyWizard::PageDiscover));
    QCOMPARE(wizard.usbRelay(), relay);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
NEROVIA_WIZARD_TEST_MAIN(tst_MyWizard)

#include "tst_mywizard.moc"
