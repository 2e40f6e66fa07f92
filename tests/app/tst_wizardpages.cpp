/*
 * Checks what the wizard's image, overview, device and device list pages show for made-up devices.
 * Each test builds its own wizard, selects a device and mostly shows the page directly, and the
 * device list is fed by hand through CPageTestAccess. The tests share one network namespace,
 * entered as root in initTestCase(), so a request to a device goes unanswered and no real modem
 * can appear. Application properties are shared by the whole process, which is why they are
 * cleared both before and after each test.
 */
#include "appproperties.h"
#include "bootloaderimage.h"
#include "deviceview.h"
#include "deviceviewitem.h"
#include "devwizard.h"
#include "imageitem.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pagedeviceimpl.h"
#include "pageselectdeviceimpl.h"
#include "pageselectimageimpl.h"
#include "pagetestaccess_p.h"
#include "testsupport.h"
#include "wizardtestsupport.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using WizardTest::clearProperties;
using WizardTest::operationalDevice;

// The pages that ask devices or search the network, shown in a namespace that has nothing but
// its loopback interface. The pages' behaviour that needs no network is tested in
// tst_pagecontents, which runs without root.
class tst_WizardPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void haveDiskSingleFileOfAnotherBoard();
    void overviewOfUsbBootloader_data();
    void overviewOfUsbBootloader();
    void deviceInfo_data();
    void deviceInfo();
    void selectDeviceRows();
    void selectDeviceBackStartsAFreshList();
    void selectSeveralOnlyInExpertMode_data();
    void selectSeveralOnlyInExpertMode();

private:
    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    WizardTest::ImageFolder imageFiles;
};

void tst_WizardPages::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(lab->enterNewNamespace(QStringLiteral("pages")), qPrintable(lab->lastError()));
}

void tst_WizardPages::init()
{
    clearProperties();
}

void tst_WizardPages::cleanup()
{
    // QTest calls this after a failed test too, so the expert mode or finished mark that a test
    // set does not reach the next one.
    clearProperties();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

// What auto-run flashes is what the page preselects: never a downgrade while a newer image
// is listed. The list keeps its order by name.
void tst_WizardPages::haveDiskSingleFileOfAnotherBoard()
{
    const QString other = imageFiles.image(QStringLiteral("single-other.bin"),
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD")});
    QVERIFY(!other.isEmpty());
    CMyWizard wizard;
    wizard.selectDevice(operationalDevice());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    // The file is accepted as a disk selection although it does not fit the device: it is listed
    // with a remark, not turned away.
    QVERIFY(page->useDiskSelection(other));
    // The single row shows that the chosen file takes the place of the images found in the
    // folders.
    QCOMPARE(form->listBuilds->topLevelItemCount(), 1);
    QTreeWidgetItem *item = form->listBuilds->topLevelItem(0);
    QCOMPARE(item->text(CImageItem::RemarkColumn), QStringLiteral("Not compatible"));
    QVERIFY(!page->enabledNext());
    // Next was already off with nothing chosen by hand. Making the row current shows that an
    // explicit choice does not turn it on either.
    form->listBuilds->setCurrentItem(item);
    QVERIFY2(!page->enabledNext(), "an image of another board cannot be chosen");
    // The Have Disk list stays when the page is shown again.
    wizard.showPage(wizard.page(CMyWizard::PageDevice));
    wizard.showPage(page);
    QCOMPARE(form->listBuilds->topLevelItemCount(), 1);
}

void tst_WizardPages::overviewOfUsbBootloader_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("bootLoaderVersion");
    QTest::addColumn<bool>("refused");
    // A bootloader heard through the USB relay arrives on 127.0.0.1.
    QTest::newRow("relay, 1.9.9") << "127.0.0.1"
                                  << "lo"
                                  << "1.9.9" << true;
    QTest::newRow("relay, no version") << "127.0.0.1"
                                       << "lo"
                                       << "" << true;
    QTest::newRow("relay, 2.1.0") << "127.0.0.1"
                                  << "lo"
                                  << "2.1.0" << false;
    // Compared by number: 10 is later than 2.
    QTest::newRow("relay, 10.0.0") << "127.0.0.1"
                                   << "lo"
                                   << "10.0.0" << false;
    // Text that cannot be read as a version is refused, as a missing version is.
    QTest::newRow("relay, not a number") << "127.0.0.1"
                                         << "lo"
                                         << "v2.1" << true;
    // Not a loopback address: here the interface's description alone marks the link as USB.
    QTest::newRow("modem interface, 1.9.9") << "192.168.1.64"
                                            << "Nerovia USB"
                                            << "1.9.9" << true;
    // Differs from the row above only in the description. The same old bootloader is accepted over
    // Ethernet, so the refusal depends on the link and not just on the version.
    QTest::newRow("Ethernet, 1.9.9") << "192.168.1.64"
                                     << "eth0"
                                     << "1.9.9" << false;
}

void tst_WizardPages::overviewOfUsbBootloader()
{
    QFETCH(QString, address);
    QFETCH(QString, description);
    QFETCH(QString, bootLoaderVersion);
    QFETCH(bool, refused);
    const QString path = imageFiles.image(QStringLiteral("usb.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());
    CMyWizard wizard;
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), false);
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    // The property is left unset when the row has no version, which is how a device that reports
    // none looks.
    if (!bootLoaderVersion.isEmpty())
        dev.setProperty(QStringLiteral("_BOOTLOADER_VERSION"), bootLoaderVersion);
    // The link type is judged from this interface, through its address and its description. It is
    // filled in before selectDevice(), because the wizard works on its own copy of the device and
    // would not see later changes.
    CIpInterface intf(1);
    intf.setDescription(description);
    intf.addAddress(CIpAddress(address, QStringLiteral("255.255.255.0")));
    dev.setInterface(intf);
    wizard.selectDevice(dev);
    QVERIFY(wizard.openImageFile(path));
    auto *page = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    auto *form = CPageTestAccess::form(page);
    wizard.aboutToShowPage(page);
    wizard.showPage(page);
    // toPlainText() drops the markup, so the sentences are found however they are formatted.
    const QString html = form->editSettings->toPlainText();
    QCOMPARE(html.contains(QLatin1String("does not support upgrade over USB")), refused);
    // A refusal has to close each way forward: the agree button is hidden and Next stays off.
    if (refused) {
        QVERIFY(!form->btnIAgree->isVisibleTo(page));
        QVERIFY(!page->enabledNext());
        QCOMPARE(form->labelHelp->text(), QStringLiteral("The Wizard detected a problem!"));
    } else {
        // This sentence shows that the page was really filled in. Without it, an empty page would
        // also pass as "not refused".
        QVERIFY2(html.contains(QLatin1String("Any previous configuration will be lost.")),
            qPrintable(html));
    }
}

void tst_WizardPages::deviceInfo_data()
{
    QTest::addColumn<int>("kind"); // 0 locked, 1 bootloader
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("config");
    QTest::newRow("locked") << 0
                            << "The device is password protected, not all information is shown."
                            << "Password Protected";
    // "reasons" is only a placeholder: the test replaces it with the text it gets from
    // bootLoaderReasons().
    QTest::newRow("bootloader")
        << 1 << "The device runs its bootloader, so not all information is shown."
        << "reasons";
}

void tst_WizardPages::deviceInfo()
{
    QFETCH(int, kind);
    QFETCH(QString, info);
    QFETCH(QString, config);
    CMyWizard wizard;
    CNeroviaDev dev;
    if (kind == 0) {
        dev = CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    } else {
        dev = CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), false);
        dev.setProperty(QStringLiteral("_BOOTL_REQUEST_CLI"), QStringLiteral("1"));
        dev.setProperty(QStringLiteral("_BOOTL_NO_OPER_SOFTWARE"), QStringLiteral("1"));
        // The argument is the separator between the reasons. With a space, the two properties set
        // above give two sentences on one line, and the page must show that same text.
        config = CDevWizard(dev).bootLoaderReasons(QStringLiteral(" "));
        QCOMPARE(config, QStringLiteral("The system started the bootloader. No system software."));
    }
    // Set for both kinds, yet not expected on the page: labelConfig shows the password notice or
    // the bootloader's reasons in place of these values.
    dev.setProperty(QStringLiteral("CONF_REGION"), QStringLiteral("EU"));
    dev.setProperty(QStringLiteral("CONF_PROVIDER"), QStringLiteral("Nerovia"));
    dev.setProperty(QStringLiteral("CONF_SERVICE"), QStringLiteral("PPPoE"));
    dev.setProperty(QStringLiteral("CONF_DESCRIPTION"), QStringLiteral("Default"));
    dev.setProperty(QStringLiteral("CONF_DATE"), QStringLiteral("2026-12-01"));
    // Nobody answers the locked device's INFO: its wait for each reply is short, the wizard's
    // copy takes it along.
    dev.setReplyTimeout(100);
    wizard.selectDevice(dev);
    auto *page = static_cast<CPageDeviceImpl *>(wizard.page(CMyWizard::PageDevice));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QCOMPARE(form->labelInfo->isVisibleTo(page), !info.isEmpty());
    QCOMPARE(form->labelInfo->text(), info);
    QCOMPARE(form->labelConfig->toPlainText(), config);
    // No interface was set on the device, so there is no address to show.
    QCOMPARE(form->labelIpAddress->text(), QStringLiteral("-"));
    QCOMPARE(form->labelSerialNo->text(), QStringLiteral("NV0001"));
    // The spy watches the wizard's copy, since that is the object the page asks, not dev. The spy
    // can be set up after the page is shown because the failure arrives through the event loop,
    // which first runs in wait().
    if (kind == 0) {
        // The INFO that a locked device is asked for fails here: nobody answers.
        QSignalSpy failed(&wizard.selectedDevice(), &CNeroviaDev::actionFailed);
        QVERIFY(failed.wait(30000));
        // After the failed request, what only the device could have told turns into "?". The
        // serial number stays, as it was known beforehand.
        QCOMPARE(form->labelVersion->text(), QStringLiteral("?"));
        QCOMPARE(form->labelConfig->toPlainText(), QStringLiteral("?"));
        QCOMPARE(form->labelSerialNo->text(), QStringLiteral("NV0001"));
    }
    // Going to another page is what clears the labels, so that the next device does not appear
    // with the data of this one.
    wizard.showPage(wizard.page(CMyWizard::PageSelectImage));
    QVERIFY2(form->labelName->text().isEmpty() && !form->labelInfo->isVisibleTo(page),
        "leaving the page empties it");
}

void tst_WizardPages::selectDeviceRows()
{
    CMyWizard wizard;
    auto *page = static_cast<CPageSelectDeviceImpl *>(wizard.page(CMyWizard::PageSelectDevice));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    // The state with no device at all, which must come back when the selected device disappears at
    // the end.
    QCOMPARE(form->labelConfig->text(), QStringLiteral("n/a"));
    QVERIFY(!page->enabledNext());
    QVERIFY(!form->btnDetails->isEnabled());
    QVERIFY(!form->labelLastConfig->isVisibleTo(page));

    CNeroviaDev other(QStringLiteral("Nerovia"), QStringLiteral("NV0002"), false);
    // The row is added, but nothing is selected for the user.
    CPageTestAccess::deviceFound(page, other);
    QVERIFY2(!page->enabledNext(), "a device other than the chosen one is not selected");
    CNeroviaDev chosen(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), false);
    // The device is chosen in the wizard before it is reported to the page, as when a modem
    // restarts and is found again. The page recognises it and selects its row.
    wizard.selectDevice(chosen);
    CPageTestAccess::deviceFound(page, chosen);
    QVERIFY2(page->enabledNext(), "the chosen device is selected again when it reappears");
    QVERIFY(form->deviceView->selectedItem());
    QCOMPARE(form->deviceView->selectedItem()->device()->antId(), QStringLiteral("NV0001"));
    QCOMPARE(form->labelConfig->text(), QStringLiteral("The device runs its bootloader."));
    QVERIFY(form->btnDetails->isEnabled());

    // There were two rows, NV0002 and NV0001. The one left is NV0002, and the selection does not
    // move on to it.
    CPageTestAccess::deviceDied(page, chosen);
    QCOMPARE(form->deviceView->topLevelItemCount(), 1);
    QVERIFY(!page->enabledNext());
    QVERIFY(!form->btnDetails->isEnabled());
    QCOMPARE(form->labelConfig->text(), QStringLiteral("n/a"));
}

void tst_WizardPages::selectDeviceBackStartsAFreshList()
{
    CMyWizard wizard;
    auto *page = static_cast<CPageSelectDeviceImpl *>(wizard.page(CMyWizard::PageSelectDevice));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    CPageTestAccess::deviceFound(
        page, CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV1"), false));
    // A QPointer turns null when its object is deleted. No events are handled between the signal
    // and the check, so the list has to be deleted at once; a deferred deletion would fail here.
    QPointer<CDeviceView> old = form->deviceView;
    emit page->CWizardPage::wizardBack();
    QVERIFY2(old.isNull(), "the old list goes with its rows");
    // The form's pointer must already lead to the replacement, since the page and this test reach
    // the list only through it.
    QVERIFY(form->deviceView);
    QCOMPARE(form->deviceView->topLevelItemCount(), 0);
    // The columns and headers belong to the list object, so they have to be set up again for the
    // new one.
    QCOMPARE(form->deviceView->columnCount(), 5);
    QCOMPARE(form->deviceView->headerItem()->text(1), QStringLiteral("Serial #"));
    // The new list reports to the page as the old one did.
    wizard.selectDevice(CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV1"), false));
    CPageTestAccess::deviceFound(
        page, CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV1"), false));
    QVERIFY(page->enabledNext());
    QCOMPARE(form->labelConfig->text(), QStringLiteral("The device runs its bootloader."));
}

void tst_WizardPages::selectSeveralOnlyInExpertMode_data()
{
    QTest::addColumn<bool>("expert");
    QTest::newRow("expert") << true;
    QTest::newRow("not expert") << false;
}

// The user clicks one row and adds another with Ctrl: an expert chooses both, anybody else
// the one clicked last. Back on the list, the chosen rows are chosen again.
void tst_WizardPages::selectSeveralOnlyInExpertMode()
{
    QFETCH(bool, expert);
    // Set before the wizard is built, so that it holds from the page's first setup. init() has
    // cleared it, so the other row starts without it.
    if (expert)
        CApplication::instance()->setProperty(AppProperty::ExpertMode, QStringLiteral("1"));
    CMyWizard wizard;
    auto *page = static_cast<CPageSelectDeviceImpl *>(wizard.page(CMyWizard::PageSelectDevice));
    auto *form = CPageTestAccess::form(page);
    wizard.show();
    // The clicks below need rows that are laid out on a visible window; until then their
    // rectangles could be empty.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.showPage(page);
    // Added in this order, NV0001 is row 0, NV0002 is row 1 and NV0003 is row 2.
    for (const char *id : {"NV0001", "NV0002", "NV0003"})
        CPageTestAccess::deviceFound(
            page, CNeroviaDev(QStringLiteral("Nerovia"), QLatin1String(id), false));
    QCOMPARE(form->deviceView->selectionMode(),
        expert ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    QWidget *viewport = form->deviceView->viewport();
    // An item view takes its mouse events on the viewport, and visualItemRect() answers in the
    // viewport's coordinates, so the two fit without conversion.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect rect = form->deviceView->visualItemRect(form->deviceView->topLevelItem(row));
        QTest::mouseClick(viewport, Qt::LeftButton, modifiers, rect.center());
    };
    click(0, Qt::NoModifier);
    // Ctrl adds the row in extended selection. In single selection it only moves the choice, so
    // NV0003 replaces NV0001.
    click(2, Qt::ControlModifier);
    QCOMPARE(form->deviceView->selectedItems().size(), expert ? 2 : 1);
    QVERIFY(page->enabledNext());
    // Stands for a click on Next: only now does the page hand its selection over to the wizard.
    Q_EMIT page->CWizardPage::wizardNext();
    QCOMPARE(wizard.isSeveralChosen(), expert);
    if (expert) {
        QCOMPARE(wizard.chosenDevices().size(), 2);
        QCOMPARE(wizard.chosenDevices().at(0).antId(), QStringLiteral("NV0001"));
        QCOMPARE(wizard.chosenDevices().at(1).antId(), QStringLiteral("NV0003"));
    } else {
        // A single choice is not kept as a list of one: the list stays empty and the device is
        // found through selectedDevice().
        QVERIFY(wizard.chosenDevices().isEmpty());
    }
    // The highlighted row is the device the pages of one device judge.
    QCOMPARE(wizard.selectedDevice().antId(), QStringLiteral("NV0003"));

    // A chosen device that goes away leaves the other chosen.
    if (expert) {
        // A new object with the same serial number is passed, so the row has to be found by the
        // device's identity and not by the object.
        CPageTestAccess::deviceDied(
            page, CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0003"), false));
        QCOMPARE(form->deviceView->selectedItems().size(), 1);
        QVERIFY(page->enabledNext());
        QCOMPARE(form->labelConfig->text(), QStringLiteral("The device runs its bootloader."));
    }

    // Back from the next page: a fresh list, where the devices come back chosen.
    Q_EMIT page->CWizardPage::wizardBack();
    wizard.showPage(page);
    // Reported again as a new search would find them. For the expert NV0003 is expected to be
    // chosen as well, although it went away above: what counts is the choice made with Next, not
    // what was still selected later.
    for (const char *id : {"NV0001", "NV0002", "NV0003"})
        CPageTestAccess::deviceFound(
            page, CNeroviaDev(QStringLiteral("Nerovia"), QLatin1String(id), false));
    QStringList chosenAgain;
    for (QTreeWidgetItem *item : form->deviceView->selectedItems())
        chosenAgain.append(item->text(1));
    // Sorted because the order of selectedItems() is not what is tested here.
    chosenAgain.sort();
    QCOMPARE(chosenAgain,
        expert ? QStringList({QStringLiteral("NV0001"), QStringLiteral("NV0003")})
               : QStringList({QStringLiteral("NV0003")}));
    // Marked as finished before the window is closed, as close() returns true only if the window
    // accepts it.
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    QVERIFY(wizard.close());
}

NEROVIA_WIZARD_TEST_MAIN(tst_WizardPages)

#include "tst_wizardpages.moc"
