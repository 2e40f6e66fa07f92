/*
 * Checks how the upgrade wizard's pages look and react, mostly by handing a CMyWizard a made-up
 * device and an image, showing one page and reading its form through CPageTestAccess. Functions
 * ending in _data fill a table, and Qt Test runs the function of the same name once per row. The
 * later tests go further and let the upgrade page work against modems played in the process, up to
 * the last page and the backups on disk. Application properties such as GuiTest or ExpertMode are
 * shared by the whole process, so they are cleared around each test. Image files come from one
 * folder kept for the whole run.
 */
#include "appproperties.h"
#include "bootloaderimage.h"
#include "configbackup.h"
#include "devwizard.h"
#include "diagnosticlog.h"
#include "fakedevice.h"
#include "fleetupgrade.h"
#include "imageitem.h"
#include "mywizard.h"
#include "pagecompletionimpl.h"
#include "pagediscoverimpl.h"
#include "pagefailedimpl.h"
#include "pagelicenseimpl.h"
#include "pageoverviewimpl.h"
#include "pageselectimageimpl.h"
#include "pagetestaccess_p.h"
#include "pageupgradeimpl.h"
#include "upgradesession.h"
#include "wizardtestsupport.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <vector>

using WizardTest::BoxAnswerer;
using WizardTest::clearProperties;
using WizardTest::operationalDevice;

namespace {

// Modems played in the process, chosen together as the device pages leave them (their
// information read, access granted); the backups go below a folder of the bench's own.
class ModemBench
{
public:
    // The old value is read before the body replaces it, and m_data, declared first, already has
    // its path by then. Backups written while a bench exists therefore land in its folder.
    ModemBench()
        : m_dataHome(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }
    ~ModemBench()
    {
        // qgetenv() gives an empty array for an unset variable and for an empty one, so both end
        // up unset here. The variable is put back before the members are destroyed, so it stops
        // naming m_data's folder before that folder is removed.
        if (m_dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_dataHome);
    }
    Q_DISABLE_COPY(ModemBench)

    bool add(int count)
    {
        // The number goes on from the modems already in the bench and is padded to four digits:
        // the first modem is NV0001, the second NV0002, also when they come from separate calls.
        for (int i = 0; i < count; ++i) {
            auto modem = std::make_unique<NeroviaTest::FakeDevice>(
                QStringLiteral("NV%1").arg(int(modems.size()) + 1, 4, 10, QLatin1Char('0')));
            modem->files.insert(QStringLiteral("isp.def"), "isp of " + modem->antId.toUtf8());
            CNeroviaDev device(modem->name, modem->antId, true);
            modem->attach(&device);
            // The spy has to exist before getInfo() is called, or an answer that comes quickly
            // could be missed and the wait would run its full five seconds.
            QSignalSpy answered(&device, &CNeroviaDev::actionFinished);
            // Fails when the request cannot start, when no answer comes within five seconds, or
            // when the answer leaves access refused. Nothing has been appended for this modem by
            // then, so chosen and modems still match index for index.
            if (!device.getInfo() || !answered.wait(5000) || !device.isAccessGranted())
                return false;
            // The list takes a copy, since this device object ends with the loop pass. For the
            // same reason a modem has to be attached again later, to the device object that the
            // upgrade really uses.
            chosen.append(device);
            modems.push_back(std::move(modem));
        }
        // An invalid temporary folder makes the whole setup fail, because the backups would have
        // no place of their own.
        return m_data.isValid();
    }

    // The run's own copies talk to the modems; the run begins from the event loop.
    void attach(const CFleetUpgrade *fleet)
    {
        // Devices and modems are paired by index, which holds when the run was given the chosen
        // list in its order. The second bound keeps at() within the modems when the run has more
        // devices than the bench.
        for (int i = 0; i < fleet->count() && size_t(i) < modems.size(); ++i)
            modems.at(size_t(i))->attach(fleet->device(i));
    }

    // Held by pointer so that a modem keeps its address when the vector grows; the devices
    // attached earlier stay tied to the same object.
    std::vector<std::unique_ptr<NeroviaTest::FakeDevice>> modems;
    // One entry per modem, in the same order, ready for CMyWizard::chooseDevices().
    QList<CNeroviaDev> chosen;

private:
    // Deletes itself and the backups in it when the bench goes, so a test has to look at its
    // backups while the bench still exists.
    QTemporaryDir m_data;
    // The value from before the bench, empty when there was none.
    QByteArray m_dataHome;
};

// The cells of the first table in view, row by row.
QList<QStringList> tableRows(const QTextEdit *view)
{
    QList<QStringList> rows;
    // Stays null when no table is found; the row loop then does not start and the result is an
    // empty list, which a caller notices by its size.
    QTextTable *table = nullptr;
    for (QTextFrame *frame : view->document()->rootFrame()->childFrames()) {
        // The cast gives null for a frame that is no table, so table is reset at each miss and
        // holds a table only when the loop was left by the break. Only frames directly below the
        // root are looked at, not nested ones.
        if ((table = qobject_cast<QTextTable *>(frame)))
            break;
    }
    for (int r = 0; table && r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            // Selecting from the first to the last position of the cell takes in its whole text,
            // even when it spans several blocks. QTextCursor::selectedText() would then separate
            // them with U+2029 and not with a line feed.
            QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
            cursor.setPosition(
                table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
            cells.append(cursor.selectedText());
        }
        rows.append(cells);
    }
    return rows;
}

} // namespace

// The pages' own behaviour that needs no network: texts, image lists, the overview's
// confirmation, completion and failure pages, and the pages in GUI-test mode. Nothing here
// opens a network socket, so the test runs as any user, without a namespace; the pages that
// ask devices or search the network are tested in tst_wizardpages.
class tst_PageContents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function, and for a function with a data
    // table around each row.
    void init();
    void cleanup();
    void licenseText_data();
    void licenseText();
    void noSampleHeaderTexts();
    void discoverInGuiTestMode();
    void discoverAddressArrives();
    void imageCandidates();
    void imageList_data();
    void imageList();
    void imagePreselection_data();
    void imagePreselection();
    void haveDiskPathLength_data();
    void haveDiskPathLength();
    void overview_data();
    void overview();
    void overviewKeepsTheConfirmationForTheSameImage();
    void overviewShowsDeviceTextAsText();
    void overviewListsSeveralDevices();
    void completion_data();
    void completion();
    void completionCountsAutoRuns();
    void failedText_data();
    void failedText();
    void failedAfterAWorkingUpgrade_data();
    void failedAfterAWorkingUpgrade();
    void failedPageAfterASilentBootLoader();
    void failedDetailsStayOnTheirLine();
    void languageFileName_data();
    void languageFileName();
    void upgradePageIdleInGuiTestMode();
    void severalDevicesRun_data();
    void severalDevicesRun();
    void severalDevicesAskForTheirPasswordsInTurn();
    void closingTheWindowEndsEveryDeviceAndKeepsTheBackups();

private:
    // Belongs to the test object, so it outlives the single tests. A test that needs a folder with
    // exactly its own images moves them out of here into a temporary one.
    WizardTest::ImageFolder imageFiles;
};

// Properties set on the application outlive the wizard that used them; without this, one test's
// GuiTest or ForceUpgrade would change the next one's pages.
void tst_PageContents::init()
{
    clearProperties();
}

// Runs after a failed test as well. The properties are cleared first because QVERIFY2 returns from
// the function when it fails.
void tst_PageContents::cleanup()
{
    clearProperties();
    // The wizards of the tests are locals and gone by now, so a window found here is one that
    // nobody closed or deleted, such as a dialog.
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

// fromFile tells whether the text must come from the folder. Only "de" does: "en" has a file that
// must be passed over, "fr" has none, and "../de" is no plain language code. The last three must
// get the built-in text.
void tst_PageContents::licenseText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("en ignores its file") << QStringLiteral("en") << false;
    QTest::newRow("de with file") << QStringLiteral("de") << true;
    QTest::newRow("fr without file") << QStringLiteral("fr") << false;
    QTest::newRow("path in the code") << QStringLiteral("../de") << false;
}

void tst_PageContents::licenseText()
{
    QFETCH(QString, language);
    QFETCH(bool, fromFile);
    QTemporaryDir resources;
    // An English file is written too, so that the "en" row shows that a file which exists is
    // ignored and not merely absent.
    for (const char *code : {"en", "de"}) {
        QFile f(
            resources.filePath(QStringLiteral("vantrelLicense_%1.txt").arg(QLatin1String(code))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("agreement in ") + code);
    }
    // The folder must exist for "sub/.." to resolve: the path handed over then leads back to the
    // folder with the files, though it is written in a roundabout way.
    QDir(resources.path()).mkdir(QStringLiteral("sub"));
    const QString text = CPageLicenseImpl::agreementText(
        language, resources.filePath(QStringLiteral("sub")) + QStringLiteral("/.."));
    // Each file holds its own language code, so the comparison also tells that the right file was
    // read. The built-in text is recognised by its heading, and a failure prints its first 40
    // characters.
    if (fromFile)
        QCOMPARE(text, QStringLiteral("agreement in ") + language);
    else
        QVERIFY2(text.startsWith(QLatin1String("NEROVIA SOFTWARE LICENSE AGREEMENT")),
            qPrintable(text.left(40)));
}

// The page styles come with sample header texts; every page of the wizard has its own (an
// empty sub-title where the page has none).
void tst_PageContents::noSampleHeaderTexts()
{
    CMyWizard wizard;
    // Without pages the loop would check nothing and the test would pass for no reason.
    QVERIFY(wizard.pageCount() > 0);
    for (int i = 0; i < wizard.pageCount(); ++i) {
        const CWizardPage *page = wizard.page(i);
        for (const QString &text : {page->title(), page->subTitle()})
            QVERIFY2(!text.contains(QLatin1String("Sample")),
                qPrintable(QStringLiteral("page %1: %2").arg(i).arg(text)));
    }
    // QString compares null and empty as equal, so either one counts as no sub-title.
    QCOMPARE(wizard.page(CMyWizard::PageLicense)->subTitle(), QString());
}

void tst_PageContents::discoverInGuiTestMode()
{
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
    CMyWizard wizard;
    auto *page = static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover));
    auto *form = CPageTestAccess::form(page);
    // Next must be closed before the page is shown; otherwise the check after showPage() would say
    // nothing about what showing it does.
    QVERIFY(!page->enabledNext());
    // isVisibleTo() asks whether the label would be visible if the page were, so it works although
    // the wizard itself is never shown here.
    QVERIFY(!form->labelRemark->isVisibleTo(page));
    QCOMPARE(form->progressDiscover->maximum(), 20);
    QCOMPARE(page->tickInterval(), CPageDiscoverImpl::TickMs);
    QCOMPARE(CPageDiscoverImpl::TickMs, 500);
    // Put in beforehand so that there is something to empty; the check on foundDevices() below
    // would otherwise hold for a page that leaves the list alone.
    wizard.addFoundDevice(operationalDevice());
    wizard.showPage(page);
    QVERIFY2(page->enabledNext(), "GUI-test mode offers Next at once");
    QVERIFY2(wizard.foundDevices().isEmpty(), "showing the page empties the device list");
}

// An interface that had no usable address gets one while the search is under way, and the search
// has to last longer for it. The interface change is handed to the page directly, so no real
// interface is involved.
void tst_PageContents::discoverAddressArrives()
{
    CMyWizard wizard;
    auto *page = static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover));
    auto *form = CPageTestAccess::form(page);
    QCOMPARE(page->minimumSearchTime(), 5);
    // Puts the page in the middle of a search, at step 60 of 180.
    form->progressDiscover->setRange(0, 180);
    form->progressDiscover->setValue(60);
    // Both objects carry the same index, 7, so they stand for one interface before and after the
    // change; only the address differs.
    CIpInterface before(7);
    before.addAddress(CIpAddress(QStringLiteral("0.0.0.0/0")));
    CIpInterface after(7);
    after.addAddress(CIpAddress(QStringLiteral("10.1.0.1/8")));
    // Another change leaves the search time alone.
    CPageTestAccess::interfaceChanged(page, after, before);
    // The arguments were swapped in this first call: the address went away and did not arrive, so
    // the initial 5 seconds remain.
    QCOMPARE(page->minimumSearchTime(), 5);
    // Shown on purpose, as the arrival of an address must hide it again.
    form->labelRemark->show();
    CPageTestAccess::interfaceChanged(page, before, after);
    // The value fits the time already spent plus a fresh 5 seconds: 60 steps at a tick of 500 ms
    // are 30 seconds, and 30 + 5 = 35.
    QCOMPARE(page->minimumSearchTime(), 35);
    QVERIFY(!form->labelRemark->isVisibleTo(page));
}

// The ending counts whatever its case, so A.BIN, b.bin and d.Bin are taken. In c.bin.txt the
// ".bin" is not at the end, so it is left out.
void tst_PageContents::imageCandidates()
{
    QTemporaryDir program;
    for (const char *name : {"A.BIN", "b.bin", "c.bin.txt", "d.Bin"}) {
        QFile f(program.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A folder whose name ends like an image's must not be offered as a file.
    QDir(program.path()).mkdir(QStringLiteral("e.bin"));
    QStringList names;
    for (const QString &path : CPageSelectImageImpl::imageFilesIn(program.path()))
        names.append(QFileInfo(path).fileName());
    // The comparison covers the order too, so the list has to come back sorted by name.
    QCOMPARE(names,
        (QStringList {QStringLiteral("A.BIN"), QStringLiteral("b.bin"), QStringLiteral("d.Bin")}));
}

// The device runs 5.2.0.8.1, which decides the remarks. The image for another board appears only
// in expert mode, and the damaged file is missing from both lists.
void tst_PageContents::imageList_data()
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

void tst_PageContents::imageList()
{
    QFETCH(bool, expert);
    QFETCH(QStringList, rows);
    QFETCH(QString, selected);
    // A folder of its own, so that the page finds these five files and no images left by other
    // tests.
    QTemporaryDir images;
    const QString tmp = imageFiles.path();
    // Builds an image in the shared folder and moves it to this test's folder. False means that
    // either step failed; QFile::rename() does not overwrite, so a name can be used only once per
    // folder.
    auto write = [&](const QString &name, const QStringList &args) {
        const QString path = imageFiles.image(name, args);
        return !path.isEmpty() && QFile::rename(path, images.filePath(name));
    };
    QVERIFY(write(QStringLiteral("newer.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")}));
    QVERIFY(write(QStringLiteral("same.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.2.0.8.1")}));
    QVERIFY(write(QStringLiteral("older.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.1.0.0.0")}));
    // Has the same version as newer.bin, so the remark "Not compatible" can come only from the
    // board and not from the version.
    QVERIFY(write(QStringLiteral("other.bin"),
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD"),
            QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")}));
    // First made as a proper image and then cut to a few bytes of text, so the name gives no hint
    // that the content is unusable.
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
    wizard.selectDevice(operationalDevice());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    // Reads the folder as if it had been picked with Have Disk; true means that the choice was
    // accepted and the list filled.
    QVERIFY(page->useDiskSelection(images.path()));
    // Each row is flattened to "file|remark". A row without a remark ends in the bar, such as
    // "newer.bin|", so a missing remark is checked as well.
    QStringList shown;
    for (int i = 0; i < form->listBuilds->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = form->listBuilds->topLevelItem(i);
        shown.append(item->text(CImageItem::FileColumn) + QLatin1Char('|')
            + item->text(CImageItem::RemarkColumn));
    }
    QCOMPARE(shown, rows);
    QVERIFY(form->listBuilds->currentItem());
    QCOMPARE(form->listBuilds->currentItem()->text(CImageItem::FileColumn), selected);
    // The preselected row is enough for Next; the user need not click anything.
    QVERIFY(page->enabledNext());
    QVERIFY(!form->labelWarning->isVisibleTo(page));
    // The label joins the name, the serial number, the board and the installed version with " - ".
    QCOMPARE(form->labelDevice->text(), QStringLiteral("Nerovia - NV0001 - NVR4410B - 5.2.0.8.1"));

    // Next opens the chosen file as the wizard's image.
    emit page->CWizardPage::wizardNext();
    // The page opened the preselected newer.bin when it got wizardNext(), hence the version
    // 6.0.1.4.0 below.
    QVERIFY(wizard.imageFile().isOpen());
    QCOMPARE(wizard.imageFile().version(), QStringLiteral("6.0.1.4.0"));
    // Back from a Have Disk list forgets it.
    emit page->CWizardPage::wizardBack();
    // Going back undoes three things together: the folder choice, the open image and the rows. If
    // one stayed, the page would start its next visit with a mixture of old and new.
    QVERIFY(!page->isFromDisk());
    QVERIFY(!wizard.imageFile().isOpen());
    QCOMPARE(form->listBuilds->topLevelItemCount(), 0);
}

// In each row the highest version is selected, and among equal ones the first in the list. The
// winner stands at the start, in the middle or at the end, so a page that simply took a fixed row
// would fail.
void tst_PageContents::imagePreselection_data()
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

void tst_PageContents::imagePreselection()
{
    QFETCH(QStringList, images);
    QFETCH(QString, selected);
    QTemporaryDir folder;
    QStringList names;
    for (const QString &entry : images) {
        // "a.bin|6.0.1.4.0" gives the name "a.bin" from the part before the bar and the version
        // "6.0.1.4.0" from the rest.
        const QString name = entry.section(QLatin1Char('|'), 0, 0);
        const QString path = imageFiles.image(
            name, {QStringLiteral("--image-version"), entry.section(QLatin1Char('|'), 1)});
        QVERIFY(!path.isEmpty() && QFile::rename(path, folder.filePath(name)));
        names.append(name);
    }
    CMyWizard wizard;
    wizard.selectDevice(operationalDevice());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    wizard.showPage(page);
    QVERIFY(page->useDiskSelection(folder.path()));
    QStringList shown;
    for (int i = 0; i < form->listBuilds->topLevelItemCount(); ++i)
        shown.append(form->listBuilds->topLevelItem(i)->text(CImageItem::FileColumn));
    // The names are compared in the order of the data table, so a new data row has to list its
    // files the way the page sorts them.
    QCOMPARE(shown, names);
    QVERIFY(form->listBuilds->currentItem());
    QCOMPARE(form->listBuilds->currentItem()->text(CImageItem::FileColumn), selected);
    QVERIFY(page->enabledNext());
}

// The two lengths on either side of the limit: 128 characters still pass, 129 do not.
void tst_PageContents::haveDiskPathLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("128") << 128 << true;
    QTest::newRow("129") << 129 << false;
}

void tst_PageContents::haveDiskPathLength()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);
    CMyWizard wizard;
    wizard.selectDevice(operationalDevice());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *form = CPageTestAccess::form(page);
    // A row to watch: an accepted path replaces the list, while a refused one must leave it as it
    // was. The tree owns the item.
    new QTreeWidgetItem(form->listBuilds, {QStringLiteral("kept")});
    QString path = QStringLiteral("/tmp/");
    // Fills the path up to the exact length: "/tmp/" has 5 characters, so 123 are added for 128
    // and 124 for 129.
    path += QString(length - path.size(), QLatin1Char('x'));
    QCOMPARE(path.size(), length);
    // Has to be in place before the call, because the message box appears inside
    // useDiskSelection() and would wait there for an answer. It also records the texts it saw.
    BoxAnswerer answerer {QMessageBox::Ok};
    QCOMPARE(page->useDiskSelection(path), accepted);
    if (accepted) {
        // The accepted path leads to no images, so the list ends up empty and no message appears.
        // That only the length decides is shown by the refused row, which differs by one
        // character.
        QVERIFY(answerer.texts.isEmpty());
        QCOMPARE(form->listBuilds->topLevelItemCount(), 0);
    } else {
        QCOMPARE(answerer.texts,
            QStringList {QStringLiteral("A full path name length longer than 128 characters is "
                                        "not allowed.\nPlease select a valid file/path.")});
        QCOMPARE(form->listBuilds->topLevelItemCount(), 1);
    }
}

void tst_PageContents::overview_data()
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

void tst_PageContents::overview()
{
    QFETCH(bool, operational);
    QFETCH(QString, imageVersion);
    QFETCH(QString, configVersion);
    QFETCH(bool, confirm);
    QFETCH(QString, contains);
    const QString path = imageFiles.image(QStringLiteral("overview.bin"),
        {QStringLiteral("--image-version"), imageVersion, QStringLiteral("--image-config-version"),
            configVersion});
    QVERIFY(!path.isEmpty());
    CMyWizard wizard;
    CNeroviaDev dev = operationalDevice();
    // A device in its bootloader is built from scratch with only its board name, since it reports
    // no build of the software it should be running.
    if (!operational) {
        dev = CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), false);
        dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    }
    dev.setProperty(QStringLiteral("CONF_DATE"), QStringLiteral("2026-12-01"));
    wizard.selectDevice(dev);
    QVERIFY(wizard.openImageFile(path));
    // Set for all rows, including the one whose image is the version already installed.
    CApplication::instance()->setProperty(AppProperty::ForceUpgrade, QStringLiteral("1"));
    auto *page = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    auto *form = CPageTestAccess::form(page);
    // The page is prepared and then shown, in this order; the summary is read after both.
    wizard.aboutToShowPage(page);
    wizard.showPage(page);
    const QString html = form->editSettings->toPlainText();
    QVERIFY2(html.contains(contains), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("NV0001")), qPrintable(html));
    // The check box appears exactly when something has to be confirmed, and Next is open exactly
    // when it does not.
    QCOMPARE(form->btnIAgree->isVisibleTo(page), confirm);
    QCOMPARE(page->enabledNext(), !confirm);
    if (confirm) {
        QVERIFY(form->labelHelp->text().contains(QLatin1String("select \"Yes, I am sure\"")));
        form->btnIAgree->click();
        // The tick opens Next, and the page remembers for which version it was given. That is what
        // lets it drop the tick for another image.
        QVERIFY(page->enabledNext());
        QCOMPARE(page->confirmedVersion(), imageVersion);
    }
}

void tst_PageContents::overviewKeepsTheConfirmationForTheSameImage()
{
    const QString older = imageFiles.image(QStringLiteral("older.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.1.0.0.0")});
    const QString same = imageFiles.image(QStringLiteral("same.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("5.2.0.8.1")});
    QVERIFY(!older.isEmpty() && !same.isEmpty());
    // One wizard is kept for the whole test, since the tick has to survive, or not survive,
    // repeated visits to the same page.
    CMyWizard wizard;
    wizard.selectDevice(operationalDevice());
    auto *page = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    auto *form = CPageTestAccess::form(page);
    QVERIFY(wizard.openImageFile(older));
    wizard.showPage(page);
    form->btnIAgree->click();
    QVERIFY(page->enabledNext());
    // Leaves the page and comes back, as a user would with Back and Next, without touching the
    // image.
    wizard.showPage(wizard.page(CMyWizard::PageSelectImage));
    wizard.showPage(page);
    QVERIFY2(form->btnIAgree->isChecked() && page->enabledNext(), "same image: still ticked");
    // The image changes from 5.1.0.0.0 to 5.2.0.8.1. Both need a confirmation, so Next may not
    // stay open on the strength of the tick given for the first one.
    QVERIFY(wizard.openImageFile(same));
    CApplication::instance()->setProperty(AppProperty::ForceUpgrade, QStringLiteral("1"));
    wizard.showPage(page);
    QVERIFY2(!form->btnIAgree->isChecked() && !page->enabledNext(), "another image: unticked");
}

// A device's name or build with markup is read as it is, and the summary keeps its rows.
void tst_PageContents::overviewShowsDeviceTextAsText()
{
    const QString path = imageFiles.image(QStringLiteral("overview.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());
    CMyWizard wizard;
    // Markup is put into the name, the serial number, the variant and the configuration version,
    // since each of them is inserted into the summary at its own place.
    CNeroviaDev dev(
        QStringLiteral("<h1><font color=red>Big</font></h1>"), QStringLiteral("NV<i>1</i>"), true);
    dev.setProperty(QStringLiteral("_BUILD"), QStringLiteral("5.2.0.8.1"));
    dev.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("<u>x</u>"));
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    // The most harmful of them: taken as markup, it would close the cell, the row and the table,
    // and the rows after it would fall out of the summary.
    dev.setProperty(QStringLiteral("_TPVERSION"), QStringLiteral("1.2.4</td></tr></table>"));
    wizard.selectDevice(dev);
    QVERIFY(wizard.openImageFile(path));
    auto *page = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    auto *form = CPageTestAccess::form(page);
    wizard.aboutToShowPage(page);
    wizard.showPage(page);
    const QString shown = form->editSettings->toPlainText();
    QVERIFY2(shown.contains(QLatin1String("<h1><font color=red>Big</font></h1> (NVR4410B)")),
        qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("NV<i>1</i>")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("5.2.0.8.1 (<u>x</u>)")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("1.2.4</td></tr></table>")), qPrintable(shown));
    // The rows after the device's own still follow.
    QVERIFY2(shown.contains(QLatin1String("Upgrade to:")), qPrintable(shown));
    // Text that was escaped comes back from toHtml() as "&lt;h1", so a literal "<h1" would mean
    // that a real heading had been made.
    const QString html = form->editSettings->toHtml();
    QVERIFY2(!html.contains(QLatin1String("<h1")), qPrintable(html));
}

// Several devices: each with what it runs, and the one the run will leave as it is; what they
// call themselves stays text.
void tst_PageContents::overviewListsSeveralDevices()
{
    const QString path = imageFiles.image(QStringLiteral("overview.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());
    CMyWizard wizard;
    // This one runs an older version than the image and is going to be upgraded; its friendly name
    // carries markup.
    CNeroviaDev first = operationalDevice();
    first.setProperty(QStringLiteral("_PROD_FRIENDLY_NAME"), QStringLiteral("<b>Bench</b> 1"));
    CNeroviaDev second = operationalDevice(QStringLiteral("6.0.1.4.0"));
    second.setObjectName(QStringLiteral("NV0002"));
    // The name is given at construction, so a new device is made for it, and the loop copies
    // build, variant, board and configuration version from second. It therefore counts as running
    // 6.0.1.4.0, the image's own version.
    CNeroviaDev named(QStringLiteral("<h1>Loud</h1>"), QStringLiteral("NV0002"), true);
    for (const QString &key : {QStringLiteral("_BUILD"), QStringLiteral("_BUILDVARIANT"),
             QStringLiteral("_BOARD_NAME"), QStringLiteral("_TPVERSION")})
        named.setProperty(key, second.property(key));
    // The list holds every device of the run, while selectDevice() still names the one that the
    // rest of the wizard refers to.
    wizard.chooseDevices({first, named});
    wizard.selectDevice(first);
    QVERIFY(wizard.isSeveralChosen());
    QVERIFY(wizard.openImageFile(path));
    CApplication::instance()->setProperty(AppProperty::ExpertMode, QStringLiteral("1"));
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
    auto *page = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    auto *form = CPageTestAccess::form(page);
    wizard.aboutToShowPage(page);
    wizard.showPage(page);
    const QString shown = form->editSettings->toPlainText();
    QVERIFY2(shown.contains(QLatin1String("2, upgraded at the same time")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("NV0001:")), qPrintable(shown));
    QVERIFY2(
        shown.contains(QLatin1String("<h1>Loud</h1> (NVR4410B), 6.0.1.4.0")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("Left as it is: it runs version 6.0.1.4.0 already.")),
        qPrintable(shown));
    // Exactly one: the first device gets the new version, and only the second already has it.
    QCOMPARE(shown.count(QLatin1String("Left as it is")), 1);
    QVERIFY2(shown.contains(QLatin1String("Upgrade to:")), qPrintable(shown));
    QVERIFY(!form->editSettings->toHtml().contains(QLatin1String("<h1")));
}

// Without a configuration date the page shows the description and the service. With one it shows
// region, provider and service, and the description on a second line. A result other than 0 gives
// dashes and the warning.
void tst_PageContents::completion_data()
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

void tst_PageContents::completion()
{
    QFETCH(QString, confDate);
    QFETCH(int, result);
    QFETCH(QString, config);
    QFETCH(QString, version);
    QFETCH(bool, warning);
    CMyWizard wizard;
    CNeroviaDev dev = operationalDevice(QStringLiteral("6.0.1.4.0"));
    dev.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("BE"));
    dev.setProperty(QStringLiteral("CONF_DESCRIPTION"), QStringLiteral("Default configuration"));
    dev.setProperty(QStringLiteral("CONF_SERVICE"), QStringLiteral("PPPoE"));
    dev.setProperty(QStringLiteral("CONF_PROVIDER"), QStringLiteral("Nerovia"));
    dev.setProperty(QStringLiteral("CONF_REGION"), QStringLiteral("EU"));
    // The factory row leaves the property unset, so the page sees a device that never reported a
    // date.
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
    // The build is shown with its variant in brackets: 6.0.1.4.0 and BE become "6.0.1.4.0 (BE)".
    QCOMPARE(form->labelVersion->text(), version);
    QCOMPARE(form->labelWarning->isVisibleTo(page), warning);
    QCOMPARE(form->pixmapWarning->isVisibleTo(page), warning);
    // The upgrade is over in all rows, failed restore included, so the page can only be finished,
    // neither repeated nor left backwards.
    QVERIFY(page->enabledFinish() && !page->enabledNext() && !page->enabledBack());
}

void tst_PageContents::completionCountsAutoRuns()
{
    CApplication *app = CApplication::instance();
    app->setTitle(QStringLiteral("Nerovia Upgrade Wizard"));
    // Two words in one property: "continue" lets the wizard go round again, and "wait" keeps it on
    // the page until someone clicks.
    app->setProperty(AppProperty::AutoRun, QStringLiteral("continue wait"));
    app->setProperty(AppProperty::AutoRunTimeout, 10);
    app->setProperty(AppProperty::AutoRunCount, 0);
    CMyWizard wizard;
    wizard.selectDevice(operationalDevice());
    auto *page = static_cast<CPageCompletionImpl *>(wizard.page(CMyWizard::PageCompletion));
    QVERIFY2(page->enabledNext() && page->enabledCancel() && !page->enabledFinish(),
        "auto-run with continue offers Next instead of Finish");
    // The failed page in between makes each showing of the completion page a new arrival. Three
    // arrivals count as three runs.
    for (int i = 0; i < 3; ++i) {
        wizard.showPage(wizard.page(CMyWizard::PageFailed));
        wizard.showPage(page);
    }
    // Runs the event loop for a moment, so that an automatic move, if one were scheduled, would
    // get its chance before the page is checked.
    QTest::qWait(100);
    QCOMPARE(wizard.currentPage(), page); // "wait": it does not move on by itself
    // The count was set as the number 0 and is read back as text, hence the comparison with "3".
    QCOMPARE(app->property(AppProperty::AutoRunCount), QStringLiteral("3"));
    QCOMPARE(wizard.windowTitle(), QStringLiteral("Nerovia Upgrade Wizard - AutoRun:3"));
}

// For a device in its bootloader the page adds a tab and a list of possible reasons; an
// operational device gets nothing after the error text.
void tst_PageContents::failedText_data()
{
    QTest::addColumn<bool>("operational");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("tail");
    QTest::newRow("operational") << true << int(CNeroviaDev::ErrorTransfer) << QString();
    QTest::newRow("bootloader") << false << int(CNeroviaDev::ErrorStartup)
                                << QStringLiteral("\t")
            + CDevWizard(CNeroviaDev()).bootLoaderReasons(QString());
}

void tst_PageContents::failedText()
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
    // The expected text is put together from the same functions that the page uses, so this checks
    // how the parts are joined and not their wording. The blank line is there even when the tail
    // is empty.
    QCOMPARE(form->labelError->text(),
        CDevWizard::errorText(result) + QStringLiteral("\r\n\r\n") + tail);
    QVERIFY(!page->enabledNext());
}

// installed tells whether the new software was on the device when the run failed, and folder where
// the backup lies, empty for none. The folders are names only and are not created.
void tst_PageContents::failedAfterAWorkingUpgrade_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("folder");
    QTest::newRow("restore failed, backup kept")
        << true << QStringLiteral("/home/u/.local/share/nerovia-upgrade-wizard/backups/NV0001/x");
    QTest::newRow("upgrade failed, backup kept") << false << QStringLiteral("/b/NV0001/y");
    QTest::newRow("restore failed, no backup") << true << QString();
}

void tst_PageContents::failedAfterAWorkingUpgrade()
{
    // The device runs the new software, only its configuration did not go back: the page says
    // so instead of claiming that the upgrade failed, and names where the configuration is.
    QFETCH(bool, installed);
    QFETCH(QString, folder);
    CMyWizard wizard;
    wizard.selectDevice(CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true));
    // The same error and step are used for every row, so the differences in the text come from the
    // report set next.
    wizard.setUpgradeResult(CNeroviaDev::ErrorDeviceDied, CUpgradeSession::StepRestoreConfigs);
    wizard.setUpgradeReport(QString(), folder, installed);
    auto *page = static_cast<CPageFailedImpl *>(wizard.page(CMyWizard::PageFailed));
    auto *form = CPageTestAccess::form(page);
    // Taken before the page is first shown, while it is still the form's own text; the end of the
    // test compares with it.
    const QString heading = form->TextLabel2->text();
    wizard.showPage(page);
    const QString text = form->labelError->text();
    const QString installedText = QStringLiteral("The new system software is installed on your "
                                                 "Nerovia device, but your configuration has not "
                                                 "been restored yet.");
    QCOMPARE(text.startsWith(installedText), installed);
    QVERIFY(text.contains(CDevWizard::errorText(CNeroviaDev::ErrorDeviceDied)));
    // Every string contains the empty one, so this holds by itself in the row without a backup.
    // The next check covers that row: the sentence about the copy must be missing.
    QCOMPARE(text.contains(folder), true);
    QCOMPARE(text.contains(QStringLiteral("A copy of your configuration is kept in ")),
        !folder.isEmpty());
    QCOMPARE(form->TextLabel2->text().contains(QLatin1String("unable to upgrade")), !installed);
    // A later failure of another kind shows the form's own heading again.
    wizard.showPage(wizard.page(CMyWizard::PageWelcome));
    // No new report is set with this result. The installed flag and the folder of the first
    // failure must not carry over, or the page would claim that the new software is on the device.
    wizard.setUpgradeResult(CNeroviaDev::ErrorTransfer, CUpgradeSession::StepTransfer);
    wizard.showPage(page);
    QCOMPARE(form->TextLabel2->text(), heading);
    QVERIFY(!form->labelError->text().contains(installedText));
}

// The device's bootloader asks for an address once and goes silent. The failed page says so
// (not that the device did not answer its discovery) under a header that waits for nothing,
// and the warning log tells the device, the step and what was last heard of the device.
void tst_PageContents::failedPageAfterASilentBootLoader()
{
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    const QString logPath = logs.filePath(QStringLiteral("warnings.log"));
    QVERIFY(CDiagnosticLog::openWarningLog(logPath));
    // Locals are destroyed in reverse order, so the log is closed before its folder is removed,
    // also when a check fails and returns early.
    const auto closeLog = qScopeGuard([] { CDiagnosticLog::closeWarningLog(); });
    const QString path = imageFiles.image(QStringLiteral("silent.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());

    NeroviaTest::FakeDevice modem(QStringLiteral("NV0001"));
    modem.files.insert(QStringLiteral("isp.def"), "isp");
    // The modem answers as usual until it is in its bootloader; there it asks for an address once
    // and then stops, which is the failure this test is about.
    modem.bootLoaderSilentAfterFirstRequest = true;
    CMyWizard wizard;
    wizard.selectDevice(operationalDevice());
    // Attached to the wizard's own device object, which exists only after selectDevice(); the
    // upgrade talks to that one.
    modem.attach(&wizard.selectedDevice());
    QVERIFY(wizard.openImageFile(path));
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    // Takes out the pauses between the steps. It has to be set before the page is shown, because
    // showing it starts the upgrade.
    CPageTestAccess::session(upgrade).setStepDelay(0);
    auto *failed = static_cast<CPageFailedImpl *>(wizard.page(CMyWizard::PageFailed));
    wizard.show();
    wizard.showPage(upgrade);
    // Keeps the event loop running, which the modem and the session both need, and gives up after
    // 30 seconds.
    QVERIFY(QTest::qWaitFor([&] { return wizard.currentPage() == failed; }, 30000));

    // The result says what went wrong and the detail in which step; the page and the log are both
    // worded from this pair.
    QCOMPARE(wizard.upgradeResult(), int(CNeroviaDev::ErrorDiscoveryTimeout));
    QCOMPARE(wizard.upgradeResultDetail(), int(CUpgradeSession::StepStartUpgrade));
    const QString text = CPageTestAccess::form(failed)->labelError->text();
    QVERIFY2(text.startsWith(QStringLiteral(
                 "The device's bootloader asked for an address once and did not ask again.")),
        qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("during discovery")), qPrintable(text));
    QVERIFY2(
        !failed->subTitle().contains(QLatin1String("Please wait")), qPrintable(failed->subTitle()));
    // The page also tells the user where to find the log.
    QVERIFY2(text.contains(logPath), qPrintable(text));

    // The log is still open for writing at this point, so the entry must already have reached the
    // file when the failed page appears.
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    QVERIFY2(logged.contains(QStringLiteral(
                 "upgrade of NV0001 failed in step \"upgrade mode\": The device's bootloader "
                 "asked for an address once and did not ask again.")),
        qPrintable(logged));
    QVERIFY2(logged.contains(
                 QStringLiteral("last heard of the device: its bootloader asked for an address")),
        qPrintable(logged));
    // Marks the wizard as finished before it is closed; no BoxAnswerer stands ready here to answer
    // a question.
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    QVERIFY(wizard.close());
}

void tst_PageContents::failedDetailsStayOnTheirLine()
{
    // Details may carry a device's file name; its line break is shown, not made.
    CMyWizard wizard;
    wizard.selectDevice(CNeroviaDev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true));
    wizard.setUpgradeResult(CNeroviaDev::ErrorConfigFile, CUpgradeSession::StepBackupConfigs);
    // The name in the details contains a real line feed. Shown as it is, the rest of it would look
    // like a paragraph written by the wizard.
    wizard.setUpgradeReport(
        QStringLiteral("cannot read \"a.ini\nForged paragraph\""), QString(), false);
    auto *page = static_cast<CPageFailedImpl *>(wizard.page(CMyWizard::PageFailed));
    wizard.showPage(page);
    const QString text = CPageTestAccess::form(page)->labelError->text();
    // In the source "\\n" is a backslash followed by the letter n, the visible form of the break;
    // the next check makes sure that the real one is gone.
    QVERIFY2(text.contains(QStringLiteral("a.ini\\nForged paragraph")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("a.ini\n")));
}

void tst_PageContents::languageFileName_data()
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
    // From here on the input cannot give a file name, and the answer is an empty string: a board
    // name that is too short, a version of three numbers, a code with a path in it, and no code.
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

void tst_PageContents::languageFileName()
{
    QFETCH(QString, board);
    QFETCH(QString, version);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(CUpgradeSession::languageFileName(board, version, code), name);
}

void tst_PageContents::upgradePageIdleInGuiTestMode()
{
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
    CMyWizard wizard;
    // Leftovers of an earlier run; showing the page has to reset the result to 0 before anything
    // else happens.
    wizard.setUpgradeResult(5, 9);
    auto *page = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    wizard.showPage(page);
    QCOMPARE(wizard.upgradeResult(), 0);
    QCOMPARE(page->currentStep(), 0);
    for (int row = 0; row < CUpgradeSession::RowCount; ++row) {
        // No row carries a picture yet and no label is greyed, so the list looks untouched.
        QVERIFY(!page->rowPicture(row)->isVisibleTo(page));
        QVERIFY(page->rowLabel(row)->isEnabled());
    }
    // Long enough for a start from the event loop or a short timer to show up; the step must still
    // be 0 afterwards.
    QTest::qWait(1500);
    QCOMPARE(page->currentStep(), 0);
}

// devices is the number chosen. secondFails lets the second modem refuse its configuration after
// the flash, while the first one succeeds beside it.
void tst_PageContents::severalDevicesRun_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("secondFails");
    QTest::newRow("one chosen: the pages of one device") << 1 << false;
    QTest::newRow("two, both upgraded") << 2 << false;
    QTest::newRow("two, the second refuses its configuration back") << 2 << true;
}

// Modems played in the process, chosen together: the upgrade page runs them at once through one
// CFleetUpgrade, shows a row per device from its signals, and the last page lists each device
// with its result. One device chosen keeps the pages of one device.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void tst_PageContents::severalDevicesRun()
{
    QFETCH(int, devices);
    QFETCH(bool, secondFails);
    const QString path = imageFiles.image(QStringLiteral("fleet.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());

    // Declared before the wizard, so it is destroyed after it: the modems and the backup folder
    // are still there while the wizard shuts down.
    ModemBench bench;
    QVERIFY(bench.add(devices));
    const auto &modems = bench.modems;
    const QList<CNeroviaDev> &chosen = bench.chosen;
    if (secondFails)
        modems.at(1)->refuseUploads = true;

    CMyWizard wizard;
    wizard.chooseDevices(chosen);
    // A list with one entry does not count as several.
    QCOMPARE(wizard.isSeveralChosen(), devices > 1);
    if (devices == 1)
        wizard.chooseDevices({});
    // The single device is known to the wizard through this call alone, since its list has just
    // been emptied again.
    wizard.selectDevice(chosen.first());
    if (devices == 1)
        modems.front()->attach(&wizard.selectedDevice());
    QVERIFY(wizard.openImageFile(path));
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    auto *form = CPageTestAccess::form(upgrade);
    CPageTestAccess::session(upgrade).setStepDelay(0);
    wizard.show();
    wizard.showPage(upgrade);

    // Made while the page was being shown. It is null for one device, which then runs through the
    // page's own session.
    const CFleetUpgrade *fleet = upgrade->fleet();
    QCOMPARE(fleet != nullptr, devices > 1);
    QCOMPARE(form->listProgress->isVisibleTo(upgrade), devices > 1);
    QCOMPARE(form->progressBarDetail->isVisibleTo(upgrade), devices == 1);
    for (int row = 0; row < CUpgradeSession::RowCount; ++row)
        QCOMPARE(upgrade->rowLabel(row)->isVisibleTo(upgrade), devices == 1);
    // What each row showed while its device was upgraded, and whether they ran at once.
    QList<QSet<QString>> stepsShown(devices);
    int mostRunning = 0;
    if (fleet) {
        QCOMPARE(fleet->count(), devices);
        QCOMPARE(form->listProgress->topLevelItemCount(), devices);
        QCOMPARE(form->listProgress->accessibleName(), QStringLiteral("Progress of each device"));
        for (int i = 0; i < devices; ++i) {
            // The run's own copies talk to the modems; it begins from the event loop.
            modems.at(size_t(i))->attach(fleet->device(i));
            // The columns are name, serial number, current step, progress bar and, from column 4,
            // the result. The bar is a widget laid over its cell, so it is fetched with
            // itemWidget().
            QTreeWidgetItem *item = form->listProgress->topLevelItem(i);
            QCOMPARE(item->text(0), chosen.at(i).friendlyName());
            QCOMPARE(item->text(1), modems.at(size_t(i))->antId);
            QCOMPARE(item->text(2), QStringLiteral("Waiting"));
            auto *bar = qobject_cast<QProgressBar *>(form->listProgress->itemWidget(item, 3));
            QVERIFY(bar);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(bar->accessibleName(), QStringLiteral("Progress of ") + item->text(1));
        }
        // Connected after the page has been shown. Slots run in the order of their connection, so
        // the page has already written the new step into the row when it is read here.
        QObject::connect(fleet, &CFleetUpgrade::stepEntered, &wizard, [&](int index, int) {
            stepsShown[index].insert(form->listProgress->topLevelItem(index)->text(2));
            int running = 0;
            for (int i = 0; i < fleet->count(); ++i)
                running += fleet->status(i) == CFleetUpgrade::StatusRunning ? 1 : 0;
            // Keeps the highest number of devices seen running together; one device after the
            // other would never bring it above 1.
            mostRunning = qMax(mostRunning, running);
        });
    }
    auto *failed = wizard.page(CMyWizard::PageFailed);
    auto *completion = wizard.page(CMyWizard::PageCompletion);
    // Waits for either end page, so a run with the wrong outcome stops here at once and the next
    // comparison names the page, instead of the time-out expiring.
    QVERIFY(QTest::qWaitFor(
        [&] { return wizard.currentPage() == failed || wizard.currentPage() == completion; },
        60000));
    QCOMPARE(wizard.currentPage(), secondFails ? failed : completion);
    // One flash per modem, also for the one that refuses: its refusal comes after the image and
    // must not lead to a second transfer.
    for (const auto &modem : modems)
        QCOMPARE(modem->imagesReceived, 1);

    auto *completionForm = CPageTestAccess::form(
        static_cast<CPageCompletionImpl *>(wizard.page(CMyWizard::PageCompletion)));
    auto *failedForm
        = CPageTestAccess::form(static_cast<CPageFailedImpl *>(wizard.page(CMyWizard::PageFailed)));
    if (devices == 1) {
        QCOMPARE(wizard.upgradeResult(), 0);
        // Results per device are kept for a run of several only; the completion page then uses its
        // ordinary labels and hides the list.
        QVERIFY(wizard.deviceResults().isEmpty());
        QVERIFY(completionForm->labelName->isVisibleTo(completion));
        QCOMPARE(completionForm->labelSerialNo->text(), QStringLiteral("NV0001"));
        QCOMPARE(completionForm->labelVersion->text(), wizard.selectedDevice().build(true));
        QVERIFY(!completionForm->editResults->isVisibleTo(completion));
        CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
        QVERIFY(wizard.close());
        return;
    }

    // All devices were running at the same moment at least once.
    QCOMPARE(mostRunning, devices);
    for (int i = 0; i < devices; ++i) {
        const QSet<QString> &shown = stepsShown.at(i);
        // The device that fails goes through the same six steps, as it fails in the last of them.
        for (const char *step : {"Detecting the device", "Backing up the configuration",
                 "Starting upgrade mode", "Transferring the software", "Installing the software",
                 "Restoring the configuration"})
            QVERIFY2(shown.contains(QLatin1String(step)),
                qPrintable(QStringList(shown.cbegin(), shown.cend()).join(QLatin1Char(','))));
        QTreeWidgetItem *item = form->listProgress->topLevelItem(i);
        auto *bar = qobject_cast<QProgressBar *>(form->listProgress->itemWidget(item, 3));
        const bool fails = secondFails && i == 1;
        // A failed device's bar stops where the run ended, above zero but short of full, and its
        // row keeps the step it failed in.
        QCOMPARE(bar->value() == bar->maximum(), !fails);
        QVERIFY(bar->value() > 0);
        QCOMPARE(item->text(2),
            fails ? QStringLiteral("Restoring the configuration") : QStringLiteral("Done"));
    }
    // The overall bar counts devices that have ended, whether they succeeded or not, so it is full
    // in both cases.
    QCOMPARE(form->progressBar->value(), devices);

    // The last page lists every device with its result.
    const QList<CMyWizard::DeviceResult> results = wizard.deviceResults();
    QCOMPARE(results.size(), devices);
    QTextEdit *list = secondFails ? failedForm->editResults : completionForm->editResults;
    QVERIFY(list->isVisibleTo(wizard.currentPage()));
    QCOMPARE(list->accessibleName(), QStringLiteral("Result of each device"));
    const QList<QStringList> rows = tableRows(list);
    // One row for the headings and one for each device, so device i stands in row i + 1.
    QCOMPARE(rows.size(), devices + 1);
    QCOMPARE(rows.first(),
        QStringList({QStringLiteral("Name"), QStringLiteral("Serial #"), QStringLiteral("Version"),
            QStringLiteral("Result")}));
    for (int i = 0; i < devices; ++i) {
        const QStringList &row = rows.at(i + 1);
        QCOMPARE(row.at(0), chosen.at(i).friendlyName());
        QCOMPARE(row.at(1), modems.at(size_t(i))->antId);
        // The version is the new one for the failed device too: its software was installed, only
        // the configuration is missing.
        QCOMPARE(row.at(2), QStringLiteral("6.0.1.4.0"));
        QCOMPARE(row.at(3), form->listProgress->topLevelItem(i)->text(4));
        // What the run learnt goes to the wizard's copies (INFO after the restore).
        if (results.at(i).succeeded)
            QCOMPARE(wizard.chosenDevices().at(i).build(false), QStringLiteral("6.0.1.4.0"));
    }
    QCOMPARE(rows.at(1).at(3), QStringLiteral("Upgraded to 6.0.1.4.0."));
    if (!secondFails) {
        QCOMPARE(wizard.upgradeResult(), 0);
        QCOMPARE(rows.at(2).at(3), QStringLiteral("Upgraded to 6.0.1.4.0."));
        QVERIFY(!completionForm->labelName->isVisibleTo(completion));
        QCOMPARE(completionForm->TextLabel1->text(), QStringLiteral("Your Nerovia devices:"));
    } else {
        // One failure is enough to give the whole run a result other than 0. The wizard takes over
        // the error and the step of the failed device.
        QCOMPARE(wizard.upgradeResult(), int(CNeroviaDev::ErrorConfigFile));
        QCOMPARE(wizard.upgradeResultDetail(), int(CUpgradeSession::StepRestoreIspDef));
        const QString result = rows.at(2).at(3);
        QVERIFY2(result.startsWith(QLatin1String("The new system software is installed, but the "
                                                 "configuration has not been restored: ")),
            qPrintable(result));
        const CConfigBackup backup = fleet->backup(1);
        // The configuration did not get back to the device, so the copy stays pending and the text
        // has to name its folder.
        QCOMPARE(backup.state, CConfigBackup::StatePending);
        QVERIFY2(
            result.endsWith(
                QStringLiteral("A copy of its configuration is kept in %1.").arg(backup.folder())),
            qPrintable(result));
        QVERIFY(results.at(0).succeeded);
        QVERIFY(!results.at(1).succeeded);
        const QString text = failedForm->labelError->text();
        QVERIFY2(text.startsWith(QLatin1String("1 of 2 devices were upgraded.")), qPrintable(text));
        QVERIFY(failedForm->TextLabel2->text().startsWith(
            QLatin1String("The Wizard could not upgrade every Nerovia device.")));
        // Back on the upgrade page's failure, a single device's pages come back as they were.
        wizard.setUpgradeResult(CNeroviaDev::ErrorConfigFile, CUpgradeSession::StepBackupConfigs);
        // The failed page is already the current one; going by way of the completion page makes it
        // build its contents anew for the single result set above.
        wizard.showPage(completion);
        wizard.showPage(failed);
        QVERIFY(!failedForm->editResults->isVisibleTo(failed));
        QCOMPARE(failedForm->TextLabel2->text(),
            QStringLiteral("The Wizard was unable to upgrade your Nerovia device.\n"
                           "Following error occurred:"));
    }
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    QVERIFY(wizard.close());
}

// The restored configuration changes both devices' passwords: each asks for the new one in
// turn, one dialog at a time. Without an answer both keep the new software and count as
// upgraded, as one device would.
void tst_PageContents::severalDevicesAskForTheirPasswordsInTurn()
{
    const QString path = imageFiles.image(QStringLiteral("fleet.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());
    // Lives longer than the wizard below, so the modems stay available until the wizard has gone.
    ModemBench bench;
    QVERIFY(bench.add(2));
    for (const auto &modem : bench.modems) {
        // A configuration file of its own, put back and loaded after the flash.
        modem->listed = {QStringLiteral("wan.ini")};
        // The file is backed up first, and putting it back is what brings the new password into
        // force. Access is therefore lost only after the flash, at the end of the restore.
        modem->files.insert(QStringLiteral("wan.ini"), "[wan]\r\npassword=changed\r\n");
        modem->passwordAfterLoad = QStringLiteral("changed");
    }
    CMyWizard wizard;
    wizard.chooseDevices(bench.chosen);
    wizard.selectDevice(bench.chosen.first());
    QVERIFY(wizard.openImageFile(path));
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    CPageTestAccess::session(upgrade).setStepDelay(0);
    // Each password dialog is left open a while, long enough for the other device to ask, and
    // then cancelled; how many stand open at once is counted.
    int mostOpen = 0;
    // Counts the dialogs that were turned down, which must come to one per device.
    int cancelled = 0;
    // Holds the dialogs seen open, each with the moment from which it may be cancelled.
    QHash<QDialog *, QDeadlineTimer> shown;
    // A timer goes on firing in the nested event loop of a modal dialog, so it can watch and close
    // dialogs while the code that opened them is waiting.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        int open = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Recognised by the name of its class, so other dialogs and the wizard's own window
            // are not counted.
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || !dialog->isVisible() || !dialog->inherits("CEnterPasswordDlg"))
                continue;
            ++open;
            // The 300 ms start when the dialog is first seen and are not extended by later passes.
            if (!shown.contains(dialog))
                shown.insert(dialog, QDeadlineTimer(300));
        }
        mostOpen = qMax(mostOpen, open);
        // Only the dialog in front is cancelled, and only after its time is up. By then the other
        // device has had time to ask as well, so a second dialog opened too early would be
        // counted.
        if (auto *top = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            top && shown.contains(top) && shown.value(top).hasExpired()) {
            // Forgotten before it is turned down: a later dialog may get the same address and must
            // then start with a time of its own.
            shown.remove(top);
            ++cancelled;
            top->reject();
        }
    });
    watch.start();
    wizard.show();
    wizard.showPage(upgrade);
    QVERIFY(upgrade->fleet());
    // Possible after showPage() because the run waits for the event loop, which the wait below
    // turns.
    bench.attach(upgrade->fleet());
    QVERIFY(QTest::qWaitFor(
        [&] { return wizard.currentPage() == wizard.page(CMyWizard::PageCompletion); }, 60000));
    QCOMPARE(cancelled, 2);
    // The second device's question waited until the first had been dealt with.
    QCOMPARE(mostOpen, 1);
    QVERIFY2(wizard.CWidget::isEnabled(), "the window must take input again");
    QCOMPARE(wizard.upgradeResult(), 0);
    const QList<CMyWizard::DeviceResult> results = wizard.deviceResults();
    QCOMPARE(results.size(), 2);
    // Both devices must have the same wording, whichever of them asked first.
    for (const CMyWizard::DeviceResult &result : results) {
        QVERIFY(result.succeeded);
        QCOMPARE(result.result,
            QStringLiteral("Upgraded to 6.0.1.4.0, but its configuration could not be restored: "
                           "the device is password protected."));
    }
    // The configuration was loaded once per device; the cancelled dialog does not cause another
    // attempt.
    for (const auto &modem : bench.modems)
        QCOMPARE(modem->configLoads, 1);
    QVERIFY(wizard.close());
}

// The window is closed while both devices wait for their bootloaders: the run ends with it,
// nothing reaches the devices any more, and each device's backup stays on disk, pending.
void tst_PageContents::closingTheWindowEndsEveryDeviceAndKeepsTheBackups()
{
    const QString path = imageFiles.image(QStringLiteral("fleet.bin"),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!path.isEmpty());
    ModemBench bench;
    QVERIFY(bench.add(2));
    for (const auto &modem : bench.modems) {
        // Slow enough to be caught waiting.
        modem->timeScale = 1.0;
        // Without a further request from the bootloader the session cannot go on, so both devices
        // stay in the same step until the window is closed.
        modem->bootLoaderSilentAfterFirstRequest = true;
    }
    // Held by pointer so that it can be destroyed in the middle of the test, while the modems
    // remain to be examined.
    auto wizard = std::make_unique<CMyWizard>();
    wizard->chooseDevices(bench.chosen);
    wizard->selectDevice(bench.chosen.first());
    QVERIFY(wizard->openImageFile(path));
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard->page(CMyWizard::PageUpgrade));
    CPageTestAccess::session(upgrade).setStepDelay(0);
    wizard->show();
    wizard->showPage(upgrade);
    const CFleetUpgrade *fleet = upgrade->fleet();
    QVERIFY(fleet);
    bench.attach(fleet);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < fleet->count(); ++i) {
                // A session may not exist yet while its device has not started; that counts as not
                // there yet, and the wait goes on.
                if (!fleet->session(i)
                    || fleet->session(i)->currentStep() != CUpgradeSession::StepStartUpgrade)
                    return false;
            }
            return true;
        },
        20000));
    // Ready before close(), which asks whether to stop an upgrade under way. One question covers
    // the run, not one for each device, as the count below shows.
    BoxAnswerer yes(QMessageBox::Yes);
    QVERIFY(wizard->close());
    QCOMPARE(yes.texts.size(), 1);
    wizard.reset();
    // Nothing more is asked of the devices once the window is gone.
    const auto asked = [&bench] {
        // Adds up what has reached the modems in both ways, requests and commands, so a single
        // late message changes the sum.
        qsizetype n = 0;
        for (const auto &modem : bench.modems)
            n += modem->requests.size() + modem->commands.size();
        return n;
    };
    const qsizetype before = asked();
    // The event loop runs on, so a timer or a queued call left behind by the run would still fire
    // and show in the count.
    QTest::qWait(300);
    QCOMPARE(asked(), before);
    for (const auto &modem : bench.modems)
        QCOMPARE(modem->imagesReceived, 0);
    // The default folder lies below the bench's XDG_DATA_HOME, so exactly the two backups of this
    // run are found.
    const QList<CConfigBackup> saved = CConfigBackup::list(CConfigBackup::defaultRoot());
    QCOMPARE(saved.size(), 2);
    // Each backup is loaded again from its folder, so the pending state is proved by what lies on
    // disk and a later start can find it.
    for (const CConfigBackup &backup : saved)
        QCOMPARE(CConfigBackup::load(backup.folder()).state, CConfigBackup::StatePending);
}

// Supplies the program's main() for this class. The moc output is included after it because the
// class, with its Q_OBJECT, is declared in a source file and not in a header.
NEROVIA_WIZARD_TEST_MAIN(tst_PageContents)

#include "tst_pagecontents.moc"
