/*
 * Checks that the image page, the Have Disk dialog and the warning log follow the user's own
 * folders. main() builds a throwaway home, points HOME and the XDG variables into it and writes
 * user-dirs.dirs, all before the application object exists; the small path helpers then derive the
 * expected paths from HOME. initTestCase() needs root, moves the process into a network namespace
 * of its own and creates the two image folders. Those folders are shared by the tests, so
 * cleanup() empties them after each one and also fails a test that leaves a window open.
 */
#include "application.h"
#include "appproperties.h"
#include "diagnosticlog.h"
#include "havediskdlg.h"
#include "imageitem.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pagetestaccess_p.h"
#include "testsupport.h"
#include "wizardtestsupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

// Where users keep and look for things. Images: the image page also lists the user's image
// folder and the download folder, and Have Disk starts in the download folder. The log: the
// failed page names the warning log in the user's state folder. The user's folders come from
// the XDG variables and user-dirs.dirs of a home made for the test.
class tst_UserFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void folders();
    void installedProgramLooksNotBesideItself_data();
    void installedProgramLooksNotBesideItself();
    void imageIsListed_data();
    void imageIsListed();
    void haveDiskStartsInDownloads();
    void failedPageNamesTheLog();

private:
    static CNeroviaDev device();
    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    // Images are generated here first and then renamed into the folder under test, so each arrives
    // there complete and under the name the list must show.
    QTemporaryDir scratch;
};

namespace {

QString home()
{
    // Read from the environment at each call, so it gives the folder main() put there. A constant
    // initialised at load time would still hold the real home.
    return qEnvironmentVariable("HOME");
}

QString downloads()
{
    // Must match the XDG_DOWNLOAD_DIR entry that main() writes to user-dirs.dirs.
    return home() + QLatin1String("/Heruntergeladen");
}

QString userImages()
{
    // "/data" is the XDG_DATA_HOME set in main(); the two change together.
    return home() + QLatin1String("/data/nerovia-upgrade-wizard/images");
}

} // namespace

void tst_UserFolders::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(lab->enterNewNamespace(QStringLiteral("images")), qPrintable(lab->lastError()));
    // main() creates only the config folder. Without these two, the rename in imageIsListed()
    // would have no folder to move its image into.
    QVERIFY(QDir().mkpath(downloads()));
    QVERIFY(QDir().mkpath(userImages()));
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
}

void tst_UserFolders::cleanup()
{
    // The rows of imageIsListed() use one file name, and two rows share each folder.
    // QFile::rename() refuses to replace an existing file, so an image left by one row would fail
    // a later one.
    for (const QString &folder : {downloads(), userImages()}) {
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
    }
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

// An operational device as its INFO describes it (the emulator's defaults).
CNeroviaDev tst_UserFolders::device()
{
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    dev.setProperty(QStringLiteral("_BUILD"), QStringLiteral("5.2.0.8.1"));
    dev.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("AA"));
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    dev.setProperty(QStringLiteral("_TPVERSION"), QStringLiteral("1.2.4"));
    return dev;
}

void tst_UserFolders::folders()
{
    // The test program's folder has no "images" folder inside its resource folder, so the
    // installed data folder is left out.
    const QStringList expected
        = {QCoreApplication::applicationDirPath(), userImages(), downloads()};
    // Comparing the lists checks the order too: the program's folder, then the user's images, then
    // the downloads.
    QCOMPARE(CPageSelectImageImpl::imageFolders(), expected);
}

void tst_UserFolders::installedProgramLooksNotBesideItself_data()
{
    // The answer depends on the two paths alone: it is true when the resource folder is the
    // program's folder or lies below it, and false when it lies elsewhere.
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("resourceDir");
    QTest::addColumn<bool>("beside");
    QTest::newRow("build tree") << "/work/build/bin"
                                << "/work/build/bin" << true;
    QTest::newRow("unpacked with Resources") << "/opt/wizard"
                                             << "/opt/wizard/Resources" << true;
    QTest::newRow("installed in /usr") << "/usr/bin"
                                       << "/usr/share/nerovia-upgrade-wizard" << false;
    QTest::newRow("installed in a prefix") << "/opt/nerovia/bin"
                                           << "/opt/nerovia/share/nerovia-upgrade-wizard" << false;
    // "/opt/wizard2" begins with the text "/opt/wizard" but is not inside that folder. A prefix
    // test that ignored the path separator would wrongly answer true here.
    QTest::newRow("a folder whose name begins alike") << "/opt/wizard"
                                                      << "/opt/wizard2" << false;
}

// The installed program's folder is a system program folder (/usr/bin): no images there.
void tst_UserFolders::installedProgramLooksNotBesideItself()
{
    QFETCH(QString, exeDir);
    QFETCH(QString, resourceDir);
    QFETCH(bool, beside);
    QCOMPARE(CPageSelectImageImpl::looksBesideProgram(exeDir, resourceDir), beside);
}

void tst_UserFolders::imageIsListed_data()
{
    QTest::addColumn<QString>("folder");
    // The folders are read when the image page is first shown, not when the wizard starts.
    QTest::addColumn<bool>("afterStart");
    QTest::newRow("download folder") << downloads() << false;
    QTest::newRow("user image folder") << userImages() << false;
    QTest::newRow("download folder, after the start") << downloads() << true;
    QTest::newRow("user image folder, after the start") << userImages() << true;
}

void tst_UserFolders::imageIsListed()
{
    QFETCH(QString, folder);
    QFETCH(bool, afterStart);
    // Holds the wizard whichever side of the image's arrival it is built on: with afterStart it
    // exists before the file is moved in, otherwise it is built after that. Both must list the
    // image.
    std::unique_ptr<CMyWizard> started;
    if (afterStart)
        started = std::make_unique<CMyWizard>();
    QString error;
    const QString written = WizardTest::writeImage(scratch.filePath(QStringLiteral("w.bin")),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")}, &error);
    QVERIFY2(!written.isEmpty(), qPrintable(error));
    const QString name = QStringLiteral("nerovia-6.0.1.4.0.bin");
    QVERIFY(QFile::rename(written, folder + QLatin1Char('/') + name));

    if (!started)
        started = std::make_unique<CMyWizard>();
    CMyWizard &wizard = *started;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    wizard.showPage(page);
    QTreeWidget *list = CPageTestAccess::form(page)->listBuilds;
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        shown.append(list->topLevelItem(i)->text(CImageItem::FileColumn));
    // Looks for the name instead of comparing whole lists, because the program's own folder is
    // listed as well and may hold other images.
    QVERIFY2(shown.contains(name), qPrintable(shown.join(QLatin1Char(','))));
    // Being listed is not enough: the page must also have made the image the current row without a
    // click. The image is 6.0.1.4.0 and the device runs 5.2.0.8.1, so it is an upgrade. This check
    // also guards the pointer used next.
    QVERIFY(list->currentItem());
    QCOMPARE(list->currentItem()->text(CImageItem::FileColumn), name);
}

void tst_UserFolders::haveDiskStartsInDownloads()
{
    QCOMPARE(CPageSelectImageImpl::haveDiskStartFolder(), downloads());
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    wizard.showPage(page);
    QString startedIn;
    // Declared after startedIn, which its handler writes by reference, so the timer is destroyed
    // first.
    QTimer poll;
    poll.setInterval(20);
    // A modal dialog runs its own event loop, in which this timer keeps firing. It reads the start
    // folder before it rejects the dialog, and so lets the click that opened it return.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<CHaveDiskDlg *>(QApplication::activeModalWidget())) {
            startedIn = dialog->fileName();
            dialog->reject();
        }
    });
    poll.start();
    // The click is queued, not called, so that the bounded wait below is already running when the
    // dialog opens.
    QTimer::singleShot(0, CPageTestAccess::form(page)->btnHaveDisk, &QPushButton::click);
    QTRY_VERIFY_WITH_TIMEOUT(!startedIn.isEmpty(), 20000);
    QCOMPARE(startedIn, downloads());
}

void tst_UserFolders::failedPageNamesTheLog()
{
    // The log has to be open before qWarning() below, whose text is looked for in the file at the
    // end.
    QVERIFY(CDiagnosticLog::openWarningLog());
    const QString path
        = home() + QLatin1String("/state/nerovia-upgrade-wizard/nerovia-upgrade-wizard.log");
    QCOMPARE(CDiagnosticLog::warningLogPath(), path);
    qWarning("the failed page names this log");
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageFailedImpl *>(wizard.page(CMyWizard::PageFailed));
    wizard.showPage(page);
    const QString text = CPageTestAccess::form(page)->labelError->text();
    // The label's text is already copied. The log is closed before it is read back, so the read
    // does not depend on what the writer still holds.
    CDiagnosticLog::closeWarningLog();
    QVERIFY2(text.contains(path), qPrintable(text));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("the failed page names this log"));
}

int main(int argc, char **argv)
{
    // A home of the test's own, with the download folder under another name, as a German
    // desktop names it.
    QTemporaryDir home;
    // The folder object is the first local, so it outlives the application and the test and is
    // removed last. The variables must be set before CApplication is built, as anything it looks
    // up at its start would otherwise come from the real home.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QLatin1String("/data")).toLocal8Bit());
    qputenv("XDG_STATE_HOME", (home.path() + QLatin1String("/state")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QLatin1String("/config")).toLocal8Bit());
    QDir().mkpath(home.path() + QLatin1String("/config"));
    QFile dirs(home.path() + QLatin1String("/config/user-dirs.dirs"));
    // "$HOME" is written literally: QStandardPaths expands it when it reads this file from
    // XDG_CONFIG_HOME.
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"\n");
    dirs.close();
    qputenv("NEROVIA_TEST_SECRETS", "none");
    CApplication app(argc, argv);
    tst_UserFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userfolders.moc"
