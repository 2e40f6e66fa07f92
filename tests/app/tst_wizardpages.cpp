#include "appproperties.h"
#include "bootloaderimage.h"
#include "deviceview.h"
#include "deviceviewitem.h"
#include "devwizard.h"
#include "imageitem.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pagecompletionimpl.h"
#include "pagedeviceimpl.h"
#include "pagediscoverimpl.h"
#include "pagefailedimpl.h"
#include "pagelicenseimpl.h"
#include "pageoverviewimpl.h"
#include "pageselectdeviceimpl.h"
#include "pageselectimageimpl.h"
#include "pagetestaccess_p.h"
#include "pageupgradeimpl.h"
#include "testsupport.h"
#include "wizardtestsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using WizardTest::BoxAnswerer;
using WizardTest::clearProperties;

// The pages' own behaviour, page by page. The pages that search the network are shown in a
// namespace that has nothing but its loopback interface.
class tst_WizardPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void licenseText_data();
    void licenseText();
    void discoverInGuiTestMode();
    void discoverAddressArrives();
    void imageCandidates();
    void imageList_data();
    void imageList();
    void imagePreselection_data();
    void imagePreselection();
    void haveDiskSingleFileOfAnotherBoard();
    void haveDiskPathLength_data();
    void haveDiskPathLength();
    void overview_data();
    void overview();
    void overviewKeepsTheConfirmationForTheSameImage();
    void overviewOfUsbBootloader_data();
    void overviewOfUsbBootloader();
    void completion_data();
    void completion();
    void completionCountsAutoRuns();
    void failedText_data();
    void failedText();
    void failedAfterAWorkingUpgrade_data();
    void failedAfterAWorkingUpgrade();
    void deviceInfo_data();
    void deviceInfo();
    void languageFileName_data();
    void languageFileName();
    void upgradePageIdleInGuiTestMode();
    void selectDeviceRows();
    void selectDeviceBackStartsAFreshList();

private:
    QString image(const QString &name, const QStringList &args);
    static CNeroviaDev device(const QString &build = QStringLiteral("5.2.0.8.1"));

    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    QTemporaryDir dir;
};

void tst_WizardPages::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    const QString ns = lab->addNamespace(QStringLiteral("pages"));
    QVERIFY2(!ns.isEmpty(), qPrintable(lab->lastError()));
    QVERIFY2(lab->enter(ns), qPrintable(lab->lastError()));
}

void tst_WizardPages::init()
{
    clearProperties();
}

void tst_WizardPages::cleanup()
{
    clearProperties();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

QString tst_WizardPages::image(const QString &name, const QStringList &args)
{
    QString error;
    const QString path = WizardTest::writeImage(dir.filePath(name), args, &error);
    if (path.isEmpty())
        qWarning("image writer: %s", qPrintable(error));
    return path;
}

// An operational device as its INFO describes it (the emulator's defaults).
CNeroviaDev tst_WizardPages::device(const QString &build)
{
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    dev.setProperty(QStringLiteral("_BUILD"), build);
    dev.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("AA"));
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    dev.setProperty(QStringLiteral("_TPVERSION"), QStringLiteral("1.2.4"));
    return dev;
}

void tst_WizardPages::licenseText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("en ignores its file") << QStringLiteral("en") << false;
    QTest::newRow("de with file") << QStringLiteral("de") << true;
    QTest::newRow("fr without file") << QStringLiteral("fr") << false;
    QTest::newRow("path in the code") << QStringLiteral("../de") << false;
}

void tst_WizardPages::licenseText()
{
    QFETCH(QString, language);
    QFETCH(bool, fromFile);
    QTemporaryDir resources;
    for (const char *code : {"en", "de"}) {
        QFile f(
            resources.filePath(QStringLiteral("vantrelLicense_%1.txt").arg(QLatin1String(code))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("agreement in ") + code);
    }
    QDir(resources.path()).mkdir(QStringLiteral("sub"));
    const QString text = CPageLicenseImpl::agreementText(
        language, resources.filePath(QStringLiteral("sub")) + QStringLiteral("/.."));
    if (fromFile)
        QCOMPARE(text, QStringLiteral("agreement in ") + language);
    else
        QVERIFY2(text.startsWith(QLatin1String("NEROVIA SOFTWARE LICENSE AGREEMENT")),
            qPrintable(text.left(40)));
}

void tst_WizardPages::discoverInGuiTestMode()
{
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
    CMyWizard wizard;
    auto *page = static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover));
    auto *form = CPageTestAccess::form(page);
    QVERIFY(!page->enabledNext());
    QVERIFY(!form->labelRemark->isVisibleTo(page));
    QCOMPARE(form->progressDiscover->maximum(), 20);
    wizard.addFoundDevice(device());
    wizard.showPage(page);
    QVERIFY2(page->enabledNext(), "GUI-test mode offers Next at once");
    QVERIFY2(wizard.foundDevices().isEmpty(), "showing the page empties the device list");
}

void tst_WizardPages::discoverAddressArrives()
{
    CMyWizard wizard;
    auto *page = static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover));
    auto *form = CPageTestAccess::form(page);
    QCOMPARE(page->minimumSearchTime(), 5);
    form->progressDiscover->setRange(0, 180);
    form->progressDiscover->setValue(60);
    CIpInterface before(7);
    before.addAddress(CIpAddress(QStringLiteral("0.0.0.0/0")));
    CIpInterface after(7);
    after.addAddress(CIpAddress(QStringLiteral("10.1.0.1/8")));
    // Another change leaves the search time alone.
    CPageTestAccess::interfaceChanged(page, after, before);
    QCOMPARE(page->minimumSearchTime(), 5);
    form->labelRemark->show();
    CPageTestAccess::interfaceChanged(page, before, after);
    QCOMPARE(page->minimumSearchTime(), 35);
    QVERIFY(!form->labelRemark->isVisibleTo(page));
}

void tst_WizardPages::imageCandidates()
{
    QTemporaryDir program;
    for (const char *name : {"A.BIN", "b.bin", "c.bin.txt", "d.Bin"}) {
        QFile f(program.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QDir(program.path()).mkdir(QStringLiteral("e.bin"));
    QStringList names;
    for (const QString &path : CPageSelectImageImpl::imageFilesIn(program.path()))
        names.append(QFileInfo(path).fileName());
    QCOMPARE(names,
        (QStringList {QStringLiteral("A.BIN"), QStringLiteral("b.bin"), QStringLiteral("d.Bin")}));
}

void tst_WizardPages::imageList_data()
{
    QTest::addColumn<bool>("expert");
    QTest::addColumn<QStringList>("rows"); // file, remark
    QTest::addColumn<QString>("selected");
    QTest::newRow("normal") << false
                            << QStringList {QStringLiteral("newer.bin|"),
                                   QStringLiteral("older.bin|Downgrade"),
                                   QStringLiteral("same.bin|Already installed")}
                            << QStringLiteral("newer.bin");
    QTest::newRow("expert") << true
                            << QStringList {QStringLiteral("newer.bin|"),
                                   QStringLiteral("older.bin|Downgrade"),
                                   QStringLiteral("other.bin|Not compatible"),
                                   QStringLiteral("same.bin|Already installed")}
                            << QStringLiteral("newer.bin");
}

void tst_WizardPages::imageList()
{
    QFETCH(bool, expert);
    QFETCH(QStringList, rows);
    QFETCH(QString, selected);
    QTemporaryDir images;
    const QString tmp = dir.path();
    auto write = [&](const QString &name, const QStringList &args) {
        const QString path = image(name, args);
        return !path.isEmpty() && QFile::rename(path, images.filePath(name));
    };
    QVERIFY(write(QStringLiteral("newer.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")}));
    QVERIFY(write(QStringLiteral("same.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.2.0.8.1")}));
    QVERIFY(write(QStringLiteral("older.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.1.0.0.0")}));
    QVERIFY(write(QStringLiteral("other.bin"),
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD"),
            QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")}));
    QVERIFY(write(QStringLiteral("broken.bin"), {}));
    {
        QFile broken(images.filePath(QStringLiteral("broken.bin")));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not an image");
    }
    Q_UNUSED(tmp)
    if (expert)
        CApplication::instance()->setProperty(AppProperty::ExpertMode, QStringLiteral("1"));

    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QVERIFY(page->useDiskSelection(images.path()));
    QStringList shown;
    for (int i = 0; i < form->listBuilds->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = form->listBuilds->topLevelItem(i);
        shown.append(item->text(CImageItem::FileColumn) + QLatin1Char('|')
            + item->text(CImageItem::RemarkColumn));
    }
    QCOMPARE(shown, rows);
    QVERIFY(form->listBuilds->currentItem());
    QCOMPARE(form->listBuilds->currentItem()->text(CImageItem::FileColumn), selected);
    QVERIFY(page->enabledNext());
    QVERIFY(!form->labelWarning->isVisibleTo(page));
    QCOMPARE(form->labelDevice->text(), QStringLiteral("Nerovia - NV0001 - NVR4410B - 5.2.0.8.1"));

    // Next opens the chosen file as the wizard's image.
    emit page->CWizardPage::wizardNext();
    QVERIFY(wizard.imageFile().isOpen());
    QCOMPARE(wizard.imageFile().version(), QStringLiteral("6.0.1.4.0"));
    // Back from a Have Disk list forgets it.
    emit page->CWizardPage::wizardBack();
    QVERIFY(!page->isFromDisk());
    QVERIFY(!wizard.imageFile().isOpen());
    QCOMPARE(form->listBuilds->topLevelItemCount(), 0);
}

void tst_WizardPages::imagePreselection_data()
{
    QTest::addColumn<QStringList>("images"); // file name|version, for a device on 5.2.0.8.1
    QTest::addColumn<QString>("selected");
    QTest::newRow("a downgrade first by name")
        << QStringList {QStringLiteral("nerovia-5.bin|5.1.0.0.0"),
               QStringLiteral("nerovia-6.bin|6.0.1.4.0")}
        << QStringLiteral("nerovia-6.bin");
    QTest::newRow("the newer of two upgrades") << QStringList {QStringLiteral("a.bin|6.0.1.4.0"),
        QStringLiteral("b.bin|6.1.0.0.0"), QStringLiteral("c.bin|5.3.0.0.0")}
                                               << QStringLiteral("b.bin");
    QTest::newRow("nothing newer: the installed one")
        << QStringList {QStringLiteral("a.bin|5.1.0.0.0"), QStringLiteral("b.bin|5.2.0.8.1")}
        << QStringLiteral("b.bin");
    QTest::newRow("only older ones: the newest of them")
        << QStringList {QStringLiteral("a.bin|5.0.0.0.0"), QStringLiteral("b.bin|5.1.0.0.0")}
        << QStringLiteral("b.bin");
    QTest::newRow("equal versions: the first in list order")
        << QStringList {QStringLiteral("a.bin|6.0.1.4.0"), QStringLiteral("b.bin|6.0.1.4.0")}
        << QStringLiteral("a.bin");
}

// What auto-run flashes is what the page preselects: never a downgrade while a newer image
// is listed. The list keeps its order by name.
void tst_WizardPages::imagePreselection()
{
    QFETCH(QStringList, images);
    QFETCH(QString, selected);
    QTemporaryDir folder;
    QStringList names;
    for (const QString &spec : images) {
        const QString name = spec.section(QLatin1Char('|'), 0, 0);
        const QString path
            = image(name, {QStringLiteral("--image-version"), spec.section(QLatin1Char('|'), 1)});
        QVERIFY(!path.isEmpty() && QFile::rename(path, folder.filePath(name)));
        names.append(name);
    }
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QVERIFY(page->useDiskSelection(folder.path()));
    QStringList shown;
    for (int i = 0; i < form->listBuilds->topLevelItemCount(); ++i)
        shown.append(form->listBuilds->topLevelItem(i)->text(CImageItem::FileColumn));
    QCOMPARE(shown, names);
    QVERIFY(form->listBuilds->currentItem());
    QCOMPARE(form->listBuilds->currentItem()->text(CImageItem::FileColumn), selected);
    QVERIFY(page->enabledNext());
}

void tst_WizardPages::haveDiskSingleFileOfAnotherBoard()
{
    const QString other = image(QStringLiteral("single-other.bin"),
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD")});
    QVERIFY(!other.isEmpty());
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QVERIFY(page->useDiskSelection(other));
    QCOMPARE(form->listBuilds->topLevelItemCount(), 1);
    QTreeWidgetItem *item = form->listBuilds->topLevelItem(0);
    QCOMPARE(item->text(CImageItem::RemarkColumn), QStringLiteral("Not compatible"));
    QVERIFY(!page->enabledNext());
    form->listBuilds->setCurrentItem(item);
    QVERIFY2(!page->enabledNext(), "an image of another board cannot be chosen");
    // The Have Disk list stays when the page is shown again.
    wizard.showPage(wizard.page(CMyWizard::PageDevice));
    wizard.showPage(page);
    QCOMPARE(form->listBuilds->topLevelItemCount(), 1);
}

void tst_WizardPages::haveDiskPathLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("128") << 128 << true;
    QTest::newRow("129") << 129 << false;
}

void tst_WizardPages::haveDiskPathLength()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    new QTreeWidgetItem(form->listBuilds, {QStringLiteral("kept")});
    QString path = QStringLiteral("/tmp/");
    path += QString(length - path.size(), QLatin1Char('x'));
    QCOMPARE(path.size(), length);
    BoxAnswerer answerer {QMessageBox::Ok};
    QCOMPARE(page->useDiskSelection(path), accepted);
    if (accepted) {
        QVERIFY(answerer.texts.isEmpty());
        QCOMPARE(form->listBuilds->topLevelItemCount(), 0);
    } else {
        QCOMPARE(answerer.texts,
            QStringList {QStringLiteral("A full path name length longer then 128 characters is "
                                        "not allowed.\nPlease select a valid file/path.")});
        QCOMPARE(form->listBuilds->topLevelItemCount(), 1);
    }
}

void tst_WizardPages::overview_data()
{
    QTest::addColumn<bool>("operational");
    QTest::addColumn<QString>("imageVersion");
    QTest::addColumn<QString>("configVersion");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("contains");
    QTest::newRow("newer, same configuration")
        << true << "6.0.1.4.0"
        << "1.2.0" << false << "The current configuration will be preserved.";
    QTest::newRow("next configuration version")
        << true << "6.0.1.4.0"
        << "1.3.0" << false << "The current configuration will be preserved.";
    QTest::newRow("configuration two versions on") << true << "6.0.1.4.0"
                                                   << "1.4.0" << true << "might not be compatible";
    QTest::newRow("downgrade") << true << "5.1.0.0.0"
                               << "1.2.0" << true << "Downgrade";
    QTest::newRow("already installed") << true << "5.2.0.8.1"
                                       << "1.2.0" << true << "Already installed";
    QTest::newRow("bootloader") << false << "6.0.1.4.0"
                                << "1.2.0" << true << "Any previous configuration will be lost.";
}

void tst_WizardPages::overview()
{
    QFETCH(bool, operational);
    QFETCH(QString, imageVersion);
    QFETCH(QString, configVersion);
    QFETCH(bool, confirm);
    QFETCH(QString, contains);
    const QString path = image(QStringLiteral("overview.bin"),
        {QStringLiteral("--image-version"), imageVersion, QStringLiteral("--image-config-version"),
            configVersion});
    QVERIFY(!path.isEmpty());
    CMyWizard wizard;
    CNeroviaDev dev = device();
    if (!operational) {
        dev = CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), false);
        dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    }
    dev.setProperty(QStringLiteral("CONF_DATE"), QStringLiteral("2026-12-01"));
    wizard.selectDevice(dev);
    QVERIFY(wizard.openImageFile(path));
    CApplication::instance()->setProperty(AppProperty::ForceUpgrade, QStringLiteral("1"));
    auto *page = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    auto *form = CPageTestAccess::form(page);
    wizard.aboutToShowPage(page);
    wizard.showPage(page);
    const QString html = form->editSettings->toPlainText();
    QVERIFY2(html.contains(contains), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("NV0001")), qPrintable(html));
    QCOMPARE(form->btnIAgree->isVisibleTo(page), confirm);
    QCOMPARE(page->enabledNext(), !confirm);
    if (confirm) {
        QVERIFY(form->labelHelp->text().contains(QLatin1String("select \"Yes, I am sure\"")));
        form->btnIAgree->click();
        QVERIFY(page->enabledNext());
        QCOMPARE(page->confirmedVersion(), imageVersion);
    }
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
    QTest::newRow("modem interface, 1.9.9") << "192.168.1.64"
                                            << "Nerovia USB"
                                            << "1.9.9" << true;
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
    const QString path = image(QStringLiteral("usb.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());
    CMyWizard wizard;
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), false);
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    if (!bootLoaderVersion.isEmpty())
        dev.setProperty(QStringLiteral("_BOOTLOADER_VERSION"), bootLoaderVersion);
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
    const QString html = form->editSettings->toPlainText();
    QCOMPARE(html.contains(QLatin1String("does not support upgrade over USB")), refused);
    if (refused) {
        QVERIFY(!form->btnIAgree->isVisibleTo(page));
        QVERIFY(!page->enabledNext());
        QCOMPARE(form->labelHelp->text(), QStringLiteral("The Wizard detected a problem!"));
    } else {
        QVERIFY2(html.contains(QLatin1String("Any previous configuration will be lost.")),
            qPrintable(html));
    }
}

void tst_WizardPages::overviewKeepsTheConfirmationForTheSameImage()
{
    const QString older = image(QStringLiteral("older.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.1.0.0.0")});
    const QString same = image(QStringLiteral("same.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.2.0.8.1")});
    QVERIFY(!older.isEmpty() && !same.isEmpty());
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    auto *form = CPageTestAccess::form(page);
    QVERIFY(wizard.openImageFile(older));
    wizard.showPage(page);
    form->btnIAgree->click();
    QVERIFY(page->enabledNext());
    wizard.showPage(wizard.page(CMyWizard::PageSelectImage));
    wizard.showPage(page);
    QVERIFY2(form->btnIAgree->isChecked() && page->enabledNext(), "same image: still ticked");
    QVERIFY(wizard.openImageFile(same));
    CApplication::instance()->setProperty(AppProperty::ForceUpgrade, QStringLiteral("1"));
    wizard.showPage(page);
    QVERIFY2(!form->btnIAgree->isChecked() && !page->enabledNext(), "another image: unticked");
}

void tst_WizardPages::completion_data()
{
    QTest::addColumn<QString>("confDate");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("warning");
    QTest::newRow("factory") << QString() << 0 << "Default configuration\nPPPoE"
                             << "6.0.1.4.0 (BE)" << false;
    QTest::newRow("user") << "2026-12-01" << 0 << "EU; Nerovia; PPPoE\nDefault configuration"
                          << "6.0.1.4.0 (BE)" << false;
    QTest::newRow("not restored") << "2026-12-01" << int(CNeroviaDev::ErrorAuthentication) << "-"
                                  << "-" << true;
}

void tst_WizardPages::completion()
{
    QFETCH(QString, confDate);
    QFETCH(int, result);
    QFETCH(QString, config);
    QFETCH(QString, version);
    QFETCH(bool, warning);
    CMyWizard wizard;
    CNeroviaDev dev = device(QStringLiteral("6.0.1.4.0"));
    dev.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("BE"));
    dev.setProperty(QStringLiteral("CONF_DESCRIPTION"), QStringLiteral("Default configuration"));
    dev.setProperty(QStringLiteral("CONF_SERVICE"), QStringLiteral("PPPoE"));
    dev.setProperty(QStringLiteral("CONF_PROVIDER"), QStringLiteral("Nerovia"));
    dev.setProperty(QStringLiteral("CONF_REGION"), QStringLiteral("EU"));
    if (!confDate.isEmpty())
        dev.setProperty(QStringLiteral("CONF_DATE"), confDate);
    wizard.selectDevice(dev);
    wizard.setUpgradeResult(result, 12);
    auto *page = static_cast<CPageCompletionImpl *>(wizard.page(CMyWizard::PageCompletion));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QCOMPARE(form->labelName->text(), QStringLiteral("Nerovia"));
    QCOMPARE(form->labelSerialNo->text(), QStringLiteral("NV0001"));
    QCOMPARE(form->labelConfig->text(), config);
    QCOMPARE(form->labelVersion->text(), version);
    QCOMPARE(form->labelWarning->isVisibleTo(page), warning);
    QCOMPARE(form->pixmapWarning->isVisibleTo(page), warning);
    QVERIFY(page->enabledFinish() && !page->enabledNext() && !page->enabledBack());
}

void tst_WizardPages::completionCountsAutoRuns()
{
    CApplication *app = CApplication::instance();
    app->setTitle(QStringLiteral("Nerovia Upgrade Wizard"));
    app->setProperty(AppProperty::AutoRun, QStringLiteral("continue wait"));
    app->setProperty(AppProperty::AutoRunTimeout, 10);
    app->setProperty(AppProperty::AutoRunCount, 0);
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageCompletionImpl *>(wizard.page(CMyWizard::PageCompletion));
    QVERIFY2(page->enabledNext() && page->enabledCancel() && !page->enabledFinish(),
        "auto-run with continue offers Next instead of Finish");
    for (int i = 0; i < 3; ++i) {
        wizard.showPage(wizard.page(CMyWizard::PageFailed));
        wizard.showPage(page);
    }
    QTest::qWait(100);
    QCOMPARE(wizard.currentPage(), page); // "wait": it does not move on by itself
    QCOMPARE(app->property(AppProperty::AutoRunCount), QStringLiteral("3"));
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Nerovia Upgrade Wizard - AutoRun:3"));
}

void tst_WizardPages::failedText_data()
{
    QTest::addColumn<bool>("operational");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("tail");
    QTest::newRow("operational") << true << int(CNeroviaDev::ErrorTransfer) << QString();
    QTest::newRow("bootloader") << false << int(CNeroviaDev::ErrorStartup)
                                << QStringLiteral("\t")
            + CDevWizard(CNeroviaDev()).bootLoaderReasons(QString());
}

void tst_WizardPages::failedText()
{
    QFETCH(bool, operational);
    QFETCH(int, result);
    QFETCH(QString, tail);
    CMyWizard wizard;
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), operational);
    wizard.selectDevice(dev);
    wizard.setUpgradeResult(result, 8);
    auto *page = static_cast<CPageFailedImpl *>(wizard.page(CMyWizard::PageFailed));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QCOMPARE(form->labelError->text(),
        CDevWizard::errorText(result) + QStringLiteral("\r\n\r\n") + tail);
    QVERIFY(!page->enabledNext());
}

void tst_WizardPages::failedAfterAWorkingUpgrade_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("folder");
    QTest::newRow("restore failed, backup kept")
        << true << QStringLiteral("/home/u/.local/share/nerovia-upgrade-wizard/backups/NV0001/x");
    QTest::newRow("upgrade failed, backup kept") << false << QStringLiteral("/b/NV0001/y");
    QTest::newRow("restore failed, no backup") << true << QString();
}

void tst_WizardPages::failedAfterAWorkingUpgrade()
{
    // The device runs the new software, only its configuration did not go back: the page says
    // so instead of claiming that the upgrade failed, and names where the configuration is.
    QFETCH(bool, installed);
    QFETCH(QString, folder);
    CMyWizard wizard;
    wizard.selectDevice(CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true));
    wizard.setUpgradeResult(CNeroviaDev::ErrorDeviceDied, CUpgradeSession::StepRestoreConfigs);
    wizard.setUpgradeReport(QString(), folder, installed);
    auto *page = static_cast<CPageFailedImpl *>(wizard.page(CMyWizard::PageFailed));
    auto *form = CPageTestAccess::form(page);
    const QString heading = form->TextLabel2->text();
    wizard.showPage(page);
    const QString text = form->labelError->text();
    const QString installedText = QStringLiteral("The new system software is installed on your "
                                                 "Nerovia device, but your configuration has not "
                                                 "been restored yet.");
    QCOMPARE(text.startsWith(installedText), installed);
    QVERIFY(text.contains(CDevWizard::errorText(CNeroviaDev::ErrorDeviceDied)));
    QCOMPARE(text.contains(folder), true);
    QCOMPARE(text.contains(QStringLiteral("A copy of your configuration is kept in ")),
        !folder.isEmpty());
    QCOMPARE(form->TextLabel2->text().contains(QLatin1String("unable to upgrade")), !installed);
    // A later failure of another kind shows the form's own heading again.
    wizard.showPage(wizard.page(CMyWizard::PageWelcome));
    wizard.setUpgradeResult(CNeroviaDev::ErrorTransfer, CUpgradeSession::StepTransfer);
    wizard.showPage(page);
    QCOMPARE(form->TextLabel2->text(), heading);
    QVERIFY(!form->labelError->text().contains(installedText));
}

void tst_WizardPages::deviceInfo_data()
{
    QTest::addColumn<int>("kind"); // 0 locked, 1 bootloader
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("config");
    QTest::newRow("locked") << 0
                            << "The device is password protected, not all information is shown."
                            << "Password Protected";
    QTest::newRow("bootloader") << 1
                                << "The device is in kernel mode, not all information is shown."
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
        config = CDevWizard(dev).bootLoaderReasons(QStringLiteral(" "));
        QCOMPARE(config, QStringLiteral("Kernel mode requested by system. No system software."));
    }
    dev.setProperty(QStringLiteral("CONF_REGION"), QStringLiteral("EU"));
    dev.setProperty(QStringLiteral("CONF_PROVIDER"), QStringLiteral("Nerovia"));
    dev.setProperty(QStringLiteral("CONF_SERVICE"), QStringLiteral("PPPoE"));
    dev.setProperty(QStringLiteral("CONF_DESCRIPTION"), QStringLiteral("Default"));
    dev.setProperty(QStringLiteral("CONF_DATE"), QStringLiteral("2026-12-01"));
    wizard.selectDevice(dev);
    auto *page = static_cast<CPageDeviceImpl *>(wizard.page(CMyWizard::PageDevice));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QCOMPARE(form->labelInfo->isVisibleTo(page), !info.isEmpty());
    QCOMPARE(form->labelInfo->text(), info);
    QCOMPARE(form->labelConfig->toPlainText(), config);
    QCOMPARE(form->labelIpAddress->text(), QStringLiteral("-"));
    QCOMPARE(form->labelSerialNo->text(), QStringLiteral("NV0001"));
    if (kind == 0) {
        // The INFO that a locked device is asked for fails here: nobody answers.
        QSignalSpy failed(&wizard.selectedDevice(), &CNeroviaDev::actionFailed);
        QVERIFY(failed.wait(30000));
        QCOMPARE(form->labelVersion->text(), QStringLiteral("?"));
        QCOMPARE(form->labelConfig->toPlainText(), QStringLiteral("?"));
        QCOMPARE(form->labelSerialNo->text(), QStringLiteral("NV0001"));
    }
    wizard.showPage(wizard.page(CMyWizard::PageSelectImage));
    QVERIFY2(form->labelName->text().isEmpty() && !form->labelInfo->isVisibleTo(page),
        "leaving the page empties it");
}

void tst_WizardPages::languageFileName_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "NVR4410B"
                           << "6.0.1.4.0"
                           << "fr"
                           << "n16014fr.lng";
    QTest::newRow("ten and up") << "NVR4410B"
                                << "10.11.1.12.0"
                                << "DE"
                                << "n1ab1cde.lng";
    QTest::newRow("short board") << "NVR44"
                                 << "6.0.1.4.0"
                                 << "fr"
                                 << "";
    QTest::newRow("short version") << "NVR4410B"
                                   << "6.0.1"
                                   << "fr"
                                   << "";
    QTest::newRow("path in the code") << "NVR4410B"
                                      << "6.0.1.4.0"
                                      << "../x"
                                      << "";
    QTest::newRow("empty code") << "NVR4410B"
                                << "6.0.1.4.0"
                                << ""
                                << "";
}

void tst_WizardPages::languageFileName()
{
    QFETCH(QString, board);
    QFETCH(QString, version);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(CUpgradeSession::languageFileName(board, version, code), name);
}

void tst_WizardPages::upgradePageIdleInGuiTestMode()
{
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
    CMyWizard wizard;
    wizard.setUpgradeResult(5, 9);
    auto *page = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    wizard.showPage(page);
    QCOMPARE(wizard.upgradeResult(), 0);
    QCOMPARE(page->currentStep(), 0);
    for (int row = 0; row < CUpgradeSession::RowCount; ++row) {
        QVERIFY(!page->rowPicture(row)->isVisibleTo(page));
        QVERIFY(page->rowLabel(row)->isEnabled());
    }
    QTest::qWait(1500);
    QCOMPARE(page->currentStep(), 0);
}

void tst_WizardPages::selectDeviceRows()
{
    CMyWizard wizard;
    auto *page = static_cast<CPageSelectDeviceImpl *>(wizard.page(CMyWizard::PageSelectDevice));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QCOMPARE(form->labelConfig->text(), QStringLiteral("n/a"));
    QVERIFY(!page->enabledNext());
    QVERIFY(!form->btnDetails->isEnabled());
    QVERIFY(!form->labelLastConfig->isVisibleTo(page));

    CNeroviaDev other(QStringLiteral("Nerovia"), QStringLiteral("NV0002"), false);
    CPageTestAccess::deviceFound(page, other);
    QVERIFY2(!page->enabledNext(), "a device other than the chosen one is not selected");
    CNeroviaDev chosen(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), false);
    wizard.selectDevice(chosen);
    CPageTestAccess::deviceFound(page, chosen);
    QVERIFY2(page->enabledNext(), "the chosen device is selected again when it reappears");
    QVERIFY(form->deviceView->selectedItem());
    QCOMPARE(form->deviceView->selectedItem()->device()->antId(), QStringLiteral("NV0001"));
    QCOMPARE(form->labelConfig->text(), QStringLiteral("The device is in kernel mode."));
    QVERIFY(form->btnDetails->isEnabled());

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
    QPointer<CDeviceView> old = form->deviceView;
    emit page->CWizardPage::wizardBack();
    QVERIFY2(old.isNull(), "the old list goes with its rows");
    QVERIFY(form->deviceView);
    QCOMPARE(form->deviceView->topLevelItemCount(), 0);
    QCOMPARE(form->deviceView->columnCount(), 5);
    QCOMPARE(form->deviceView->headerItem()->text(1), QStringLiteral("Serial #"));
    // The new list reports to the page as the old one did.
    wizard.selectDevice(CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV1"), false));
    CPageTestAccess::deviceFound(
        page, CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV1"), false));
    QVERIFY(page->enabledNext());
    QCOMPARE(form->labelConfig->text(), QStringLiteral("The device is in kernel mode."));
}

int main(int argc, char **argv)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("NEROVIA_TEST_SECRETS", "none");
    QStandardPaths::setTestModeEnabled(true);
    CApplication app(argc, argv);
    tst_WizardPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wizardpages.moc"
