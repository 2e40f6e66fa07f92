#include "appproperties.h"
#include "bootloaderimage.h"
#include "configbackup.h"
#include "deviceview.h"
#include "deviceviewitem.h"
#include "devwizard.h"
#include "emulatorlog.h"
#include "fleetupgrade.h"
#include "ipmonitor.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pagecompletionimpl.h"
#include "pagediscoverimpl.h"
#include "pageoverviewimpl.h"
#include "pageselectdeviceimpl.h"
#include "pageselectimageimpl.h"
#include "pagetestaccess_p.h"
#include "pageupgradeimpl.h"
#include "testsupport.h"
#include "wizardlaunch.h"
#include "wizardtestsupport.h"
#include <QTreeWidget>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <vector>

#include <sys/stat.h>

using WizardTest::BoxAnswerer;

// How often the wizard's device searches for itself after the flash, where a run does not
// keep the program's pace.
constexpr int DeviceSearchIntervalMs = 100;

namespace {

// Keeps the warnings the program logs, for the tests that wait on one.
class WarningLog
{
public:
    WarningLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    bool contains(const QString &text) const
    {
        return std::any_of(m_lines.cbegin(), m_lines.cend(),
            [&](const QString &line) { return line.contains(text); });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current) {
            if (type == QtWarningMsg)
                s_current->m_lines.append(text);
            s_current->m_previous(type, context, text);
        }
    }

    static inline WarningLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// One killed run: its program, emulator and folders, apart from the other case's.
struct KilledRun
{
    QString name;
    bool console = false;
    QString host;
    QString dev;
    QString work;
    QString log;
    QString xdg;
    QString image;
    QProcess *sim = nullptr; // owned by the lab
    QProcess *program = nullptr; // owned by the lab
    QProcess *xvfb = nullptr; // owned by the lab
    QByteArray out;
    bool flashed = false;
    bool runningAtFlash = false;
    bool killed = false;
};

// QCOMPARE, with the case's name (where there is one) in front of the failure.
#define COMPARE_IN(caseName, actual, expected)                                                     \
    do {                                                                                           \
        const auto &actual_ = (actual);                                                            \
        const auto &expected_ = (expected);                                                        \
        if (!(actual_ == expected_)) {                                                             \
            QString message_;                                                                      \
            if (!QString(caseName).isEmpty())                                                      \
                message_ = QString(caseName) + QStringLiteral(": ");                               \
            QDebug(&message_).nospace()                                                            \
                << #actual << " is " << actual_ << ", expected " << expected_;                     \
            QFAIL(qPrintable(message_));                                                           \
        }                                                                                          \
    } while (false)

} // namespace
using WizardTest::clearProperties;

// The whole wizard, driven the way an operator's auto-run drives it, upgrades an emulated
// device on a namespace network: the test sits in "host" (10.78.0.1/24 on h0), the emulator
// in "dev" (10.78.0.2/24 on d0).
class tst_WizardUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void upgradeFromDiscoveryToCompletion();
    void bootLoaderDeviceSkipsBackupAndRestore();
    void imageForAnotherBoardFails();
    void expertCopiesFollowNoLinkAndOpenNoFifo();
    void noBackupReadsNothing();
    void passwordChangedByTheRestoredConfiguration();
    void newPasswordEnteredAfterTheRestore();
    void unwritableBackupFolderStopsBeforeTheUpgrade();
    void autoRunStopsWhereNoImageFits();
    void autoRunWithoutDelay();
    void userOutsideTheGroupStopsBeforeTheBootloader();
    void killedAfterTheFlashRestoresOnTheNextStart();
    void twoDevicesAtOnceInExpertMode();

private:
    QProcess *startSim(const QStringList &args);
    // The events of the emulator that logs to log (below the test's folder, without .jsonl).
    QList<QJsonObject> events(
        const QString &name, const QString &log = QStringLiteral("sim")) const;
    // The backups below the test's own data folder, newest first.
    QList<CConfigBackup> backups() const;
    // Each saved file is what the device sent (the emulator's download events), owner-only.
    // A failure names the case, where there is one.
    void verifyBackupFiles(const CConfigBackup &backup, const QString &log = QStringLiteral("sim"),
        const QString &caseName = QString()) const;
    // The second half of a killed run: the wizard's next start in this process, in the case's
    // namespace and data folder.
    void restoreOnTheNextStart(const KilledRun &c);
    // Writes an image beside the program, where the image page looks for them.
    QString writeProgramDirImage(const QString &name, const QStringList &args);
    // The wizard's own pauses, where a run does not check their length: the discovery page's
    // ticks (its minimum and its whole search stay counted in ticks) and the upgrade's pauses
    // between steps. upgradeFromDiscoveryToCompletion keeps both at the program's pace.
    static void shortenHostTimings(CMyWizard &wizard, int discoverTickMs = 50);
    // Presses Next on the pages that never advance by themselves and waits for the page; on
    // the device list it chooses the first row, or the rows of chooseIds once all are listed.
    bool runWizard(
        CMyWizard &wizard, int lastPage, int timeoutMs, const QStringList &chooseIds = {});
    static bool chooseDevices(Ui::CPageSelectDevice *form, const QStringList &ids);

    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    QString hostNs;
    QString devNs;
    QTemporaryDir dir;
    QStringList programDirFiles;
    QProcess *sim = nullptr; // owned by the lab
    // The killed runs' second pair: one network per case, so that both run at once.
    QString killedHostNs;
    QString killedDevNs;
};

void tst_WizardUpgrade::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    const QString hostCidr = QStringLiteral("10.78.0.1/24");
    const QString devCidr = QStringLiteral("10.78.0.2/24");
    QVERIFY2(lab->addHostAndDevice(QString(), hostCidr, devCidr, &hostNs, &devNs),
        qPrintable(lab->lastError()));
    QVERIFY2(
        lab->addHostAndDevice(QStringLiteral("2"), hostCidr, devCidr, &killedHostNs, &killedDevNs),
        qPrintable(lab->lastError()));
    QVERIFY(lab->enter(hostNs));
    // Backups go below the test's own folder, never into the user's.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
}

void tst_WizardUpgrade::init()
{
    clearProperties();
    // Auto-run moves the device, image and overview pages on by themselves; how long each
    // page waits is no part of what these runs check.
    CApplication *app = CApplication::instance();
    app->setProperty(AppProperty::AutoRun, QStringLiteral("on"));
    app->setProperty(AppProperty::AutoRunTimeout, 100);
    app->setProperty(AppProperty::AutoRunCount, 0);
}

void tst_WizardUpgrade::cleanup()
{
    QDir(dir.filePath(QStringLiteral("xdg"))).removeRecursively();
    for (const QString &path : std::as_const(programDirFiles))
        QFile::remove(path);
    programDirFiles.clear();
    if (sim) {
        sim->terminate();
        sim->waitForFinished(5000);
        sim = nullptr;
    }
    clearProperties();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

QProcess *tst_WizardUpgrade::startSim(const QStringList &args)
{
    const QString log = dir.filePath(QStringLiteral("sim.jsonl"));
    QFile::remove(log);
    sim = lab->start(devNs,
        QStringList {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
            QStringLiteral("d0"), QStringLiteral("--log"), log}
            + args);
    const bool ready = QTest::qWaitFor(
        [&] {
            return sim->state() == QProcess::NotRunning
                || !events(QStringLiteral("ready")).isEmpty();
        },
        10000);
    return ready && sim->state() == QProcess::Running ? sim : nullptr;
}

QList<QJsonObject> tst_WizardUpgrade::events(const QString &name, const QString &log) const
{
    return NeroviaTest::emulatorEvents(dir.filePath(log + QStringLiteral(".jsonl")), name);
}

QList<CConfigBackup> tst_WizardUpgrade::backups() const
{
    // Listing reads the manifests; the files are read as a restore reads them.
    QList<CConfigBackup> loaded;
    for (const CConfigBackup &listed : CConfigBackup::list(CConfigBackup::defaultRoot()))
        loaded.append(CConfigBackup::load(listed.folder()));
    return loaded;
}

void tst_WizardUpgrade::verifyBackupFiles(
    const CConfigBackup &backup, const QString &log, const QString &caseName) const
{
    const QString prefix = caseName.isEmpty() ? QString() : caseName + QStringLiteral(": ");
    QMap<QString, QString> downloaded;
    for (const QJsonObject &e : events(QStringLiteral("download"), log))
        downloaded.insert(e.value(QStringLiteral("file")).toString(),
            e.value(QStringLiteral("sha256")).toString());
    QVERIFY2(!backup.files.isEmpty(), qPrintable(prefix + QStringLiteral("no files saved")));
    COMPARE_IN(caseName, QFile::permissions(backup.folder()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    for (const CConfigBackup::File &file : backup.files) {
        QVERIFY2(downloaded.contains(file.name), qPrintable(prefix + file.name));
        COMPARE_IN(caseName,
            QString::fromLatin1(
                QCryptographicHash::hash(file.content, QCryptographicHash::Sha256).toHex()),
            downloaded.value(file.name));
        COMPARE_IN(caseName, QFile::permissions(backup.folder() + QLatin1Char('/') + file.name),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                | QFileDevice::WriteUser);
    }
    COMPARE_IN(caseName, backup.files.size(), downloaded.size());
}

QString tst_WizardUpgrade::writeProgramDirImage(const QString &name, const QStringList &args)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    QString error;
    if (WizardTest::writeImage(path, args, &error).isEmpty()) {
        qWarning("image writer: %s", qPrintable(error));
        return QString();
    }
    programDirFiles.append(path);
    return path;
}

void tst_WizardUpgrade::shortenHostTimings(CMyWizard &wizard, int discoverTickMs)
{
    static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover))
        ->setTickInterval(discoverTickMs);
    CPageTestAccess::session(static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade)))
        .setStepDelay(0);
    for (CNeroviaDevFinder *finder : {&CPageTestAccess::finder(static_cast<CPageDiscoverImpl *>(
                                          wizard.page(CMyWizard::PageDiscover))),
             &CPageTestAccess::finder(
                 static_cast<CPageSelectDeviceImpl *>(wizard.page(CMyWizard::PageSelectDevice)))})
        finder->setDeviceSearchInterval(DeviceSearchIntervalMs);
}

// The user's choice on the device list: the first row, or the rows of ids. True once the choice
// is made and every device chosen has granted access.
bool tst_WizardUpgrade::chooseDevices(Ui::CPageSelectDevice *form, const QStringList &ids)
{
    CDeviceView *view = form->deviceView;
    if (ids.isEmpty() && !view->currentItem() && view->topLevelItemCount() > 0) {
        QTreeWidgetItem *row = view->topLevelItem(0);
        view->setCurrentItem(row);
        row->setSelected(true);
    }
    for (int i = 0; !ids.isEmpty() && i < view->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = view->topLevelItem(i);
        const bool wanted = ids.contains(row->text(CDeviceViewItem::SerialColumn));
        if (row->isSelected() != wanted)
            row->setSelected(wanted);
    }
    const QList<QTreeWidgetItem *> chosen = view->selectedItems();
    return chosen.size() >= qMax(1, int(ids.size()))
        && std::all_of(chosen.cbegin(), chosen.cend(), [](QTreeWidgetItem *row) {
               return static_cast<CDeviceViewItem *>(row)->device()->isAccessGranted();
           });
}

bool tst_WizardUpgrade::runWizard(
    CMyWizard &wizard, int lastPage, int timeoutMs, const QStringList &chooseIds)
{
    wizard.show();
    wizard.slotNext(); // welcome
    if (wizard.currentPage() == wizard.page(CMyWizard::PageLicense))
        wizard.slotNext();
    // The list of several devices (always shown in expert mode) waits for the user's choice.
    auto *select = static_cast<CPageSelectDeviceImpl *>(wizard.page(CMyWizard::PageSelectDevice));
    auto *selectForm = CPageTestAccess::form(select);
    auto *image = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    auto *imageForm = CPageTestAccess::form(image);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!QTest::qWaitFor(
                [&] {
                    const bool chosen
                        = wizard.currentPage() == select && chooseDevices(selectForm, chooseIds);
                    // Where nothing is preselected, the user picks the first image.
                    if (wizard.currentPage() == image && !imageForm->listBuilds->currentItem()
                        && imageForm->listBuilds->topLevelItemCount() > 0)
                        imageForm->listBuilds->setCurrentItem(
                            imageForm->listBuilds->topLevelItem(0));
                    return wizard.indexOf(wizard.currentPage()) == lastPage
                        || (chosen && select->enabledNext());
                },
                int(qMax<qint64>(deadline.remainingTime(), 1))))
            return false;
        if (wizard.indexOf(wizard.currentPage()) == lastPage)
            return true;
        wizard.slotNext();
    }
    return false;
}

void tst_WizardUpgrade::upgradeFromDiscoveryToCompletion()
{
    const QString imageName
        = QStringLiteral("tst_wizardupgrade_%1.bin").arg(QCoreApplication::applicationPid());
    const QString image = writeProgramDirImage(imageName,
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0"),
            QStringLiteral("--image-size"), QStringLiteral("131072")});
    QVERIFY(!image.isEmpty());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray imageBytes = imageFile.readAll();
    // A language file for the new software beside the image: board NVR4410B, 6.0.1.4.
    const QString languagePath
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("n16014fr.lng"));
    {
        QFile language(languagePath);
        QVERIFY(language.open(QIODevice::WriteOnly));
        language.write("LANG fr\r\nhello=bonjour\r\n");
    }
    programDirFiles.append(languagePath);
    const QString extraFile = dir.filePath(QStringLiteral("wan.ini"));
    {
        QFile f(extraFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[wan]\r\nmtu=1492\r\n");
    }

    QVERIFY2(
        startSim({QStringLiteral("--upgrade-delay"), QStringLiteral("500"),
            QStringLiteral("--bootp-interval"), QStringLiteral("500"),
            QStringLiteral("--flash-time"), QStringLiteral("1000"), QStringLiteral("--boot-time"),
            QStringLiteral("1000"), QStringLiteral("--conf-date"), QStringLiteral("2026-12-01"),
            QStringLiteral("--file"), QStringLiteral("wan.ini=") + extraFile}),
        "the emulator did not start");

    CMyWizard wizard;
    // The one whole-wizard run at the program's own pace.
    auto *discover = static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover));
    QCOMPARE(discover->tickInterval(), CPageDiscoverImpl::TickMs);
    QCOMPARE(
        CPageTestAccess::finder(discover).deviceSearchInterval(), CNeroviaDev::SearchIntervalMs);
    QCOMPARE(CPageTestAccess::session(
                 static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade)))
                 .stepDelay(),
        CUpgradeSession::StepDelayMs);
    WizardTest::DialogCloser closer; // no dialog may open on the way
    const bool done = runWizard(wizard, CMyWizard::PageCompletion, 180000);
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    QStringList steps;
    for (int s : upgrade->stepsEntered())
        steps.append(CUpgradeSession::stepName(s));
    QVERIFY2(done,
        qPrintable(QStringLiteral("stopped on page %1, steps %2, result %3/%4, dialogs %5")
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(steps.join(QStringLiteral(", ")))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())
                       .arg(closer.closed.join(QLatin1Char(',')))));
    QCOMPARE(wizard.upgradeResult(), 0);
    QVERIFY(closer.closed.isEmpty());
    // A device with protocol 1.2: isp.def, languages, the configuration list and its files
    // are saved; after the restart isp.def, the languages, the files, load and INFO.
    QCOMPARE(steps.join(QStringLiteral(", ")),
        QStringLiteral(
            "detect, backup isp.def, list languages, list configuration, backup configuration, "
            "upgrade mode, transfer, flashing and starting, restore isp.def, restore languages, "
            "restore configuration, load configuration, info, done"));

    // The device runs the new software and the wizard knows it.
    QCOMPARE(wizard.selectedDevice().build(false), QStringLiteral("6.0.1.4.0"));
    QCOMPARE(wizard.selectedDevice().searchInterval(), CNeroviaDev::SearchIntervalMs);
    QVERIFY(wizard.selectedDevice().isOperational());
    const QList<QJsonObject> tftp = events(QStringLiteral("tftp_done"));
    QCOMPARE(tftp.size(), 1);
    QCOMPARE(tftp.first().value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(
            QCryptographicHash::hash(imageBytes, QCryptographicHash::Sha256).toHex()));
    const QList<QJsonObject> flashed = events(QStringLiteral("flashed"));
    QCOMPARE(flashed.size(), 1);
    QCOMPARE(
        flashed.first().value(QStringLiteral("build")).toString(), QStringLiteral("6.0.1.4.0"));

    // What was read before the upgrade went back byte for byte afterwards.
    QMap<QString, QString> downloaded;
    for (const QJsonObject &e : events(QStringLiteral("download")))
        downloaded.insert(e.value(QStringLiteral("file")).toString(),
            e.value(QStringLiteral("sha256")).toString());
    QMap<QString, QString> uploaded;
    for (const QJsonObject &e : events(QStringLiteral("upload")))
        uploaded.insert(e.value(QStringLiteral("file")).toString(),
            e.value(QStringLiteral("sha256")).toString());
    for (const QString &file : {QStringLiteral("isp.def"), QStringLiteral("user.ini"),
             QStringLiteral("wan.ini"), QStringLiteral("std.tpl")}) {
        QVERIFY2(downloaded.contains(file), qPrintable(file + QStringLiteral(" not saved")));
        QVERIFY2(uploaded.value(file) == downloaded.value(file),
            qPrintable(file + QStringLiteral(" not restored unchanged")));
    }
    QVERIFY2(uploaded.contains(QStringLiteral("n16014fr.lng")), "the language file was not sent");
    QVERIFY2(!uploaded.contains(QStringLiteral("n16014de.lng")), "a missing file was sent");
    QCOMPARE(events(QStringLiteral("config_loaded")).size(), 1);
    // The upload came after the flash, into the new software.
    QVERIFY(events(QStringLiteral("config_loaded")).first().value(QStringLiteral("t")).toInt()
        > flashed.first().value(QStringLiteral("t")).toInt());

    // The backup on disk holds what the device sent, and says that it went back.
    const QList<CConfigBackup> saved = backups();
    QCOMPARE(saved.size(), 1);
    verifyBackupFiles(saved.first());
    QCOMPARE(saved.first().state, CConfigBackup::StateRestored);
    QCOMPARE(saved.first().antId, wizard.selectedDevice().antId());
    QCOMPARE(saved.first().buildAfter, QStringLiteral("6.0.1.4.0"));

    QCOMPARE(CApplication::instance()->property(AppProperty::Finished), QStringLiteral("1"));
    QCOMPARE(CApplication::instance()->property(AppProperty::AutoRunCount), QStringLiteral("1"));
    QVERIFY(wizard.windowTitle().endsWith(QLatin1String(" - AutoRun:1")));
    QVERIFY(wizard.close());
}

// An expert chooses two emulated modems on one link: one run upgrades both at once, each with
// its own backup, image and address, and the completion page lists both.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void tst_WizardUpgrade::twoDevicesAtOnceInExpertMode()
{
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_two_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0"),
            QStringLiteral("--image-size"), QStringLiteral("131072")});
    QVERIFY(!image.isEmpty());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QString imageSha = QString::fromLatin1(
        QCryptographicHash::hash(imageFile.readAll(), QCryptographicHash::Sha256).toHex());
    // Identifiers of their own: nothing else on the link is chosen.
    QVERIFY2(
        startSim({QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--id-prefix"),
            QStringLiteral("FLEET"), QStringLiteral("--upgrade-delay"), QStringLiteral("500"),
            QStringLiteral("--bootp-interval"), QStringLiteral("500"),
            QStringLiteral("--flash-time"), QStringLiteral("1000"), QStringLiteral("--boot-time"),
            QStringLiteral("1000"), QStringLiteral("--conf-date"), QStringLiteral("2026-12-01")}),
        "the emulator did not start");
    CApplication::instance()->setProperty(AppProperty::ExpertMode, QStringLiteral("1"));

    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    const QStringList ids {QStringLiteral("FLEET0001"), QStringLiteral("FLEET0002")};
    const bool done = runWizard(wizard, CMyWizard::PageCompletion, 180000, ids);
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    QStringList results;
    for (const CMyWizard::DeviceResult &r : wizard.deviceResults())
        results.append(r.antId + QStringLiteral(": ") + r.result);
    QVERIFY2(done,
        qPrintable(QStringLiteral("stopped on page %1, result %2/%3, devices: %4, dialogs %5")
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())
                       .arg(results.join(QStringLiteral("; ")))
                       .arg(closer.closed.join(QLatin1Char(',')))));
    QVERIFY(closer.closed.isEmpty());
    QCOMPARE(wizard.upgradeResult(), 0);
    const CFleetUpgrade *fleet = upgrade->fleet();
    QVERIFY(fleet);
    QCOMPARE(fleet->count(), 2);
    QCOMPARE(fleet->sessionsStarted(), 2);
    QCOMPARE(wizard.deviceResults().size(), 2);
    for (const CMyWizard::DeviceResult &r : wizard.deviceResults()) {
        QVERIFY2(r.succeeded, qPrintable(r.result));
        QVERIFY(ids.contains(r.antId));
        QCOMPARE(r.buildAfter, QStringLiteral("6.0.1.4.0"));
    }

    // Each device got the whole image once, and its own address.
    QSet<QString> imaged;
    for (const QJsonObject &e : events(QStringLiteral("tftp_done"))) {
        imaged.insert(e.value(QStringLiteral("dev")).toString());
        QCOMPARE(e.value(QStringLiteral("sha256")).toString(), imageSha);
    }
    QCOMPARE(imaged, QSet<QString>(ids.cbegin(), ids.cend()));
    QCOMPARE(events(QStringLiteral("tftp_done")).size(), 2);
    QMap<QString, QString> addresses;
    for (const QJsonObject &e : events(QStringLiteral("address")))
        addresses.insert(e.value(QStringLiteral("dev")).toString(),
            e.value(QStringLiteral("address")).toString());
    QCOMPARE(addresses.size(), 2);
    QVERIFY2(addresses.first() != addresses.last(), qPrintable(addresses.first()));
    QCOMPARE(events(QStringLiteral("flashed")).size(), 2);

    // Each device's configuration went back to it byte for byte, and its backup says so.
    for (const QString &id : ids) {
        QMap<QString, QString> downloaded;
        QMap<QString, QString> uploaded;
        for (const QJsonObject &e : events(QStringLiteral("download"))) {
            if (e.value(QStringLiteral("dev")).toString() == id)
                downloaded.insert(e.value(QStringLiteral("file")).toString(),
                    e.value(QStringLiteral("sha256")).toString());
        }
        for (const QJsonObject &e : events(QStringLiteral("upload"))) {
            if (e.value(QStringLiteral("dev")).toString() == id)
                uploaded.insert(e.value(QStringLiteral("file")).toString(),
                    e.value(QStringLiteral("sha256")).toString());
        }
        QVERIFY2(downloaded.contains(QStringLiteral("isp.def")), qPrintable(id));
        for (auto it = downloaded.cbegin(); it != downloaded.cend(); ++it)
            QVERIFY2(uploaded.value(it.key()) == it.value(),
                qPrintable(id + QLatin1Char(' ') + it.key()));
    }
    const QList<CConfigBackup> saved = backups();
    QCOMPARE(saved.size(), 2);
    for (const CConfigBackup &backup : saved) {
        QVERIFY(ids.contains(backup.antId));
        QCOMPARE(backup.state, CConfigBackup::StateRestored);
    }
    QVERIFY(saved.first().antId != saved.last().antId);

    auto *completion = static_cast<CPageCompletionImpl *>(wizard.page(CMyWizard::PageCompletion));
    QTextEdit *list = CPageTestAccess::form(completion)->editResults;
    QVERIFY(list->isVisibleTo(completion));
    for (const QString &id : ids)
        QVERIFY2(list->toPlainText().contains(id), qPrintable(list->toPlainText()));
    QVERIFY(wizard.close());
}

void tst_WizardUpgrade::bootLoaderDeviceSkipsBackupAndRestore()
{
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_bl_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!image.isEmpty());
    QVERIFY2(startSim({QStringLiteral("--bootloader"), QStringLiteral("--bootp-interval"),
                 QStringLiteral("100"), QStringLiteral("--flash-time"), QStringLiteral("0"),
                 QStringLiteral("--boot-time"), QStringLiteral("0")}),
        "the emulator did not start");

    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    const bool done = runWizard(wizard, CMyWizard::PageCompletion, 180000);
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    auto *upgradeForm = CPageTestAccess::form(upgrade);
    QStringList steps;
    for (int s : upgrade->stepsEntered())
        steps.append(CUpgradeSession::stepName(s));
    QVERIFY2(done,
        qPrintable(QStringLiteral("stopped on page %1, steps %2, result %3/%4")
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(steps.join(QStringLiteral(", ")))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())));
    QCOMPARE(steps.join(QStringLiteral(", ")),
        QStringLiteral("detect, upgrade mode, transfer, flashing and starting, restore isp.def, "
                       "restore user.ini, load configuration, info, done"));
    QVERIFY(!upgradeForm->labelGetConfig->isEnabled());
    QCOMPARE(upgradeForm->labelPutConfig->text(),
        QStringLiteral("The operational mode is being initialized."));
    QVERIFY(events(QStringLiteral("download")).isEmpty());
    QVERIFY(events(QStringLiteral("upload")).isEmpty());
    QCOMPARE(wizard.selectedDevice().build(false), QStringLiteral("6.0.1.4.0"));
    // A bootloader found takes the finder's search interval along as well.
    QCOMPARE(wizard.selectedDevice().searchInterval(), DeviceSearchIntervalMs);
    QVERIFY(wizard.close());
}

void tst_WizardUpgrade::imageForAnotherBoardFails()
{
    // Expert mode lists the image of another board; the bootloader refuses it.
    CApplication::instance()->setProperty(AppProperty::ExpertMode, QStringLiteral("1"));
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_other_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD")});
    QVERIFY(!image.isEmpty());
    QVERIFY2(startSim({QStringLiteral("--upgrade-delay"), QStringLiteral("0"),
                 QStringLiteral("--bootp-interval"), QStringLiteral("100"),
                 QStringLiteral("--flash-time"), QStringLiteral("0")}),
        "the emulator did not start");

    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    const bool done = runWizard(wizard, CMyWizard::PageFailed, 180000);
    QVERIFY2(done,
        qPrintable(QStringLiteral("stopped on page %1, result %2/%3")
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())));
    // The emulated bootloader refuses the other board's image and stays in the bootloader.
    QCOMPARE(wizard.upgradeResult(), int(CNeroviaDev::ErrorStartup));
    QCOMPARE(wizard.upgradeResultDetail(), int(CUpgradeSession::StepStartup));
    const auto *failed = wizard.page(CMyWizard::PageFailed);
    const QString text = failed->findChild<QLabel *>(QStringLiteral("labelError"))->text();
    QVERIFY2(text.startsWith(
                 CDevWizard::errorText(CNeroviaDev::ErrorStartup) + QStringLiteral("\r\n\r\n\t")),
        qPrintable(text));
    QVERIFY(!events(QStringLiteral("image")).isEmpty());
    QVERIFY(!events(QStringLiteral("image")).first().value(QStringLiteral("ok")).toBool());
    // Expert mode keeps copies of what it saved, beside the image.
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString &name : {QStringLiteral("backup_isp.def"), QStringLiteral("backup_user.ini"),
             QStringLiteral("backup_std.tpl")}) {
        programDirFiles.append(programDir.filePath(name));
        QVERIFY2(programDir.exists(name), qPrintable(name + QStringLiteral(" not written")));
        // They may hold access credentials.
        QCOMPARE(QFile::permissions(programDir.filePath(name)),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                | QFileDevice::WriteUser);
    }
    // The configuration waits on disk for its restore, and the failed page says where.
    const QList<CConfigBackup> saved = backups();
    QCOMPARE(saved.size(), 1);
    verifyBackupFiles(saved.first());
    QCOMPARE(saved.first().state, CConfigBackup::StatePending);
    QVERIFY2(text.contains(saved.first().folder()), qPrintable(text));
    QVERIFY(!wizard.isNewSoftwareInstalled());
    BoxAnswerer yes {QMessageBox::Yes};
    QVERIFY(wizard.close());
}

void tst_WizardUpgrade::expertCopiesFollowNoLinkAndOpenNoFifo()
{
    // Another user planted a link and a FIFO under the copies' names in the image folder: the
    // link's target keeps its content and mode, the FIFO is not opened, the run goes on.
    CApplication::instance()->setProperty(AppProperty::ExpertMode, QStringLiteral("1"));
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_links_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD")});
    QVERIFY(!image.isEmpty());
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString victim = dir.filePath(QStringLiteral("victim.conf"));
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("victim's own\n");
    victimFile.close();
    const QFileDevice::Permissions victimMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(victim, victimMode));
    const QString link = programDir.filePath(QStringLiteral("backup_user.ini"));
    const QString fifo = programDir.filePath(QStringLiteral("backup_isp.def"));
    programDirFiles << link << fifo << programDir.filePath(QStringLiteral("backup_std.tpl"));
    QFile::remove(link);
    QFile::remove(fifo);
    QVERIFY(QFile::link(victim, link));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    QVERIFY2(startSim({QStringLiteral("--upgrade-delay"), QStringLiteral("0"),
                 QStringLiteral("--bootp-interval"), QStringLiteral("100"),
                 QStringLiteral("--flash-time"), QStringLiteral("0")}),
        "the emulator did not start");

    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    QVERIFY2(runWizard(wizard, CMyWizard::PageFailed, 180000),
        qPrintable(QStringLiteral("stopped on page %1").arg(wizard.indexOf(wizard.currentPage()))));
    QCOMPARE(wizard.upgradeResult(), int(CNeroviaDev::ErrorStartup));
    QVERIFY(victimFile.open(QIODevice::ReadOnly));
    QCOMPARE(victimFile.readAll(), QByteArray("victim's own\n"));
    QCOMPARE(QFile::permissions(victim), victimMode);
    QCOMPARE(QFileInfo(link).symLinkTarget(), victim);
    struct stat st = {};
    QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    // The copy with no one in its way is written as ever.
    QCOMPARE(QFile::permissions(programDir.filePath(QStringLiteral("backup_std.tpl"))),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);
    BoxAnswerer yes {QMessageBox::Yes};
    QVERIFY(wizard.close());
}

void tst_WizardUpgrade::noBackupReadsNothing()
{
    CApplication::instance()->setProperty(AppProperty::NoBackup, QStringLiteral("1"));
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_nb_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!image.isEmpty());
    QVERIFY2(
        startSim(QStringList {QStringLiteral("--no-isp-def")} + NeroviaTest::fastEmulatorTiming()),
        "the emulator did not start");

    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    const bool done = runWizard(wizard, CMyWizard::PageCompletion, 180000);
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    auto *upgradeForm = CPageTestAccess::form(upgrade);
    QStringList steps;
    for (int s : upgrade->stepsEntered())
        steps.append(CUpgradeSession::stepName(s));
    QVERIFY2(done, qPrintable(steps.join(QStringLiteral(", "))));
    QCOMPARE(steps.join(QStringLiteral(", ")),
        QStringLiteral("detect, upgrade mode, transfer, flashing and starting, restore isp.def, "
                       "restore languages, restore configuration, load configuration, info, done"));
    QVERIFY(events(QStringLiteral("download")).isEmpty());
    QVERIFY(events(QStringLiteral("upload")).isEmpty());
    QVERIFY(events(QStringLiteral("config_loaded")).isEmpty());
    QVERIFY(!upgradeForm->labelGetConfig->isEnabled());
    QCOMPARE(upgradeForm->labelPutConfig->text(),
        QStringLiteral("The operational mode is being initialized."));
    QCOMPARE(wizard.selectedDevice().build(false), QStringLiteral("6.0.1.4.0"));
    // The device searched for itself at the interval the finder gave it.
    QCOMPARE(wizard.selectedDevice().searchInterval(), DeviceSearchIntervalMs);
    QVERIFY(wizard.close());
}

void tst_WizardUpgrade::passwordChangedByTheRestoredConfiguration()
{
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_pw_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!image.isEmpty());
    QVERIFY2(
        startSim(QStringList {QStringLiteral("--password-after-load"), QStringLiteral("changed"),
                     QStringLiteral("--conf-date"), QStringLiteral("2026-12-01")}
            + NeroviaTest::fastEmulatorTiming()),
        "the emulator did not start");

    CMyWizard wizard;
    shortenHostTimings(wizard);
    // The user cancels the password dialog that the changed password brings up.
    WizardTest::DialogCloser closer;
    const bool done = runWizard(wizard, CMyWizard::PageCompletion, 180000);
    QVERIFY2(done,
        qPrintable(QStringLiteral("stopped on page %1, result %2/%3")
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())));
    QCOMPARE(closer.closed, QStringList {QStringLiteral("CEnterPasswordDlg")});
    QCOMPARE(wizard.upgradeResult(), int(CNeroviaDev::ErrorAuthentication));
    QCOMPARE(wizard.upgradeResultDetail(), int(CUpgradeSession::StepGetInfo));
    QCOMPARE(events(QStringLiteral("password_changed")).size(), 1);
    auto *completion = wizard.page(CMyWizard::PageCompletion);
    QVERIFY(
        completion->findChild<QLabel *>(QStringLiteral("labelWarning"))->isVisibleTo(completion));
    QCOMPARE(completion->findChild<QLabel *>(QStringLiteral("labelVersion"))->text(),
        QStringLiteral("-"));
    QVERIFY(wizard.close());
}

void tst_WizardUpgrade::newPasswordEnteredAfterTheRestore()
{
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_pw2_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!image.isEmpty());
    QVERIFY2(
        startSim(QStringList {QStringLiteral("--password-after-load"), QStringLiteral("changed"),
                     QStringLiteral("--conf-date"), QStringLiteral("2026-12-01")}
            + NeroviaTest::fastEmulatorTiming()),
        "the emulator did not start");

    // The user types the new password into the dialog.
    QStringList asked;
    QTimer typist;
    typist.setInterval(50);
    connect(&typist, &QTimer::timeout, this, [&asked] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<QMessageBox *>(dialog))
            return;
        asked.append(dialog->findChild<QLabel *>(QStringLiteral("labelInfo"))->text());
        dialog->findChild<QLineEdit *>(QStringLiteral("editPassword"))
            ->setText(QStringLiteral("changed"));
        dialog->accept();
    });
    typist.start();
    CMyWizard wizard;
    shortenHostTimings(wizard);
    const bool done = runWizard(wizard, CMyWizard::PageCompletion, 180000);
    auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    QStringList steps;
    for (int s : upgrade->stepsEntered())
        steps.append(CUpgradeSession::stepName(s));
    QVERIFY2(done, qPrintable(steps.join(QStringLiteral(", "))));
    QCOMPARE(asked,
        QStringList {QStringLiteral(
            "The password has changed, please enter the new user name and password.")});
    QCOMPARE(wizard.upgradeResult(), 0);
    // The information is read again once the new password is known.
    QVERIFY2(steps.join(QStringLiteral(", "))
                 .endsWith(QLatin1String("load configuration, info, info, done")),
        qPrintable(steps.join(QStringLiteral(", "))));
    QCOMPARE(wizard.selectedDevice().build(false), QStringLiteral("6.0.1.4.0"));
    QVERIFY(wizard.close());
}

// Auto-run with only an image for another board beside the program: the image page has
// nothing to offer, so the run stops there with the page's own warning, before the device is
// asked for anything (the emulator sees no request after the image page).
void tst_WizardUpgrade::autoRunStopsWhereNoImageFits()
{
    QVERIFY(!writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_board_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD")})
                 .isEmpty());
    QVERIFY2(startSim({}), "the emulator did not start");
    CApplication::instance()->setProperty(AppProperty::AutoRunTimeout, 300);

    WarningLog log;
    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    wizard.show();
    wizard.slotNext(); // welcome
    if (wizard.currentPage() == wizard.page(CMyWizard::PageLicense))
        wizard.slotNext();
    CWizardPage *image = wizard.page(CMyWizard::PageSelectImage);
    QTRY_VERIFY_WITH_TIMEOUT(wizard.currentPage() == image, 60000);
    const qsizetype requestsBefore = events(QStringLiteral("request")).size();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("auto-run stops")), 30000);
    QCOMPARE(wizard.currentPage(), image);
    QVERIFY(!image->enabledNext());
    QVERIFY(image->findChild<QLabel *>(QStringLiteral("labelWarning"))->isVisibleTo(image));
    QVERIFY(!wizard.imageFile().isOpen());
    QCOMPARE(events(QStringLiteral("request")).size(), requestsBefore);
    QVERIFY2(closer.closed.isEmpty(), qPrintable(closer.closed.join(QLatin1Char(','))));
    BoxAnswerer yes {QMessageBox::Yes};
    QVERIFY(wizard.close());
}

// An operator's auto-run without any delay: the device page must not move on before the
// device has told whether it wants a password, and this one wants none.
void tst_WizardUpgrade::autoRunWithoutDelay()
{
    QVERIFY(!writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_now_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")})
                 .isEmpty());
    QVERIFY2(startSim(NeroviaTest::fastEmulatorTiming()), "the emulator did not start");
    CApplication::instance()->setProperty(AppProperty::AutoRunTimeout, 0);

    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    const bool done = runWizard(wizard, CMyWizard::PageCompletion, 180000);
    QVERIFY2(done,
        qPrintable(QStringLiteral("stopped on page %1, result %2/%3, dialogs %4")
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())
                       .arg(closer.closed.join(QLatin1Char(',')))));
    QCOMPARE(wizard.upgradeResult(), 0);
    QVERIFY2(closer.closed.isEmpty(), qPrintable(closer.closed.join(QLatin1Char(','))));
}

// A user outside the group "nerovia", who may not start the socket helper: the wizard finds
// the device and logs in without any privilege, and stops on the Overview page with what to
// do, before the device is sent into its bootloader.
void tst_WizardUpgrade::userOutsideTheGroupStopsBeforeTheBootloader()
{
    QVERIFY(!writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_group_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")})
                 .isEmpty());
    QVERIFY2(startSim({QStringLiteral("--password"), QStringLiteral("secret")}),
        "the emulator did not start");
    // A helper nobody may run stands for one whose group the user is not in (mode 0750).
    const QString helper = dir.filePath(QStringLiteral("nerovia-socket-helper"));
    QFile file(helper);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    qputenv("NEROVIA_SOCKET_HELPER", helper.toLocal8Bit());
    const auto restore = qScopeGuard([] { qunsetenv("NEROVIA_SOCKET_HELPER"); });
    NeroviaTest::WithoutNetworkCapabilities unprivileged;
    QVERIFY(unprivileged.isOk());

    // The user types the device's password.
    int asked = 0;
    QTimer typist;
    typist.setInterval(50);
    connect(&typist, &QTimer::timeout, this, [&asked] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<QMessageBox *>(dialog))
            return;
        ++asked;
        dialog->findChild<QLineEdit *>(QStringLiteral("editPassword"))
            ->setText(QStringLiteral("secret"));
        dialog->accept();
    });
    typist.start();

    WarningLog log;
    CMyWizard wizard;
    shortenHostTimings(wizard);
    QVERIFY(::startupChecks(&wizard, CIpMonitor::hostConfig().interfaces()));
    auto *overview = static_cast<CPageOverviewImpl *>(wizard.page(CMyWizard::PageOverview));
    QVERIFY(runWizard(wizard, CMyWizard::PageOverview, 60000));
    QCOMPARE(asked, 1);
    QVERIFY(wizard.selectedDevice().isAccessGranted());
    QVERIFY(overview->isUpgradeBlocked());
    QVERIFY(!overview->enabledNext());
    const QString settings
        = overview->findChild<QTextEdit *>(QStringLiteral("editSettings"))->toPlainText();
    QVERIFY2(settings.contains(QStringLiteral("The Wizard may not open the UDP ports that the "
                                              "upgrade needs"))
            && settings.contains(QStringLiteral("sudo usermod -aG nerovia")),
        qPrintable(settings));
    // Auto-run does not press on, and neither does Next: the device is never told to upgrade.
    QVERIFY(log.contains(QStringLiteral("the upgrade cannot start")));
    const int autoRunMs = CApplication::instance()->property(AppProperty::AutoRunTimeout).toInt();
    QTest::qWait(3 * autoRunMs);
    wizard.slotNext();
    QCOMPARE(wizard.currentPage(), overview);
    for (const QJsonObject &e : events(QStringLiteral("request")))
        QVERIFY2(!e.value(QStringLiteral("cmd")).toString().contains(QStringLiteral("upgrade")),
            qPrintable(QJsonDocument(e).toJson(QJsonDocument::Compact)));
    QVERIFY(events(QStringLiteral("state")).isEmpty());
    BoxAnswerer yes {QMessageBox::Yes};
    QVERIFY(wizard.close());
}

NEROVIA_WIZARD_TEST_MAIN(tst_WizardUpgrade)

void tst_WizardUpgrade::unwritableBackupFolderStopsBeforeTheUpgrade()
{
    // Root writes into read-only folders, so the backup folder is taken by a plain file.
    const QString root = CConfigBackup::defaultRoot();
    QVERIFY(QDir().mkpath(QFileInfo(root).absolutePath()));
    {
        QFile blocker(root);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QString image = writeProgramDirImage(
        QStringLiteral("tst_wizardupgrade_ro_%1.bin").arg(QCoreApplication::applicationPid()),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")});
    QVERIFY(!image.isEmpty());
    QVERIFY2(startSim({QStringLiteral("--upgrade-delay"), QStringLiteral("500")}),
        "the emulator did not start");

    CMyWizard wizard;
    shortenHostTimings(wizard);
    WizardTest::DialogCloser closer;
    const bool done = runWizard(wizard, CMyWizard::PageFailed, 180000);
    QVERIFY2(done,
        qPrintable(QStringLiteral("stopped on page %1, result %2/%3")
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())));
    QCOMPARE(wizard.upgradeResult(), int(CNeroviaDev::ErrorConfigFile));
    QCOMPARE(wizard.upgradeResultDetail(), int(CUpgradeSession::StepStartUpgrade));
    const QString text = wizard.page(CMyWizard::PageFailed)
                             ->findChild<QLabel *>(QStringLiteral("labelError"))
                             ->text();
    QVERIFY2(text.contains(root), qPrintable(text));
    // The configuration was read, but the device never heard of an upgrade.
    QVERIFY(!events(QStringLiteral("download")).isEmpty());
    for (const QJsonObject &e : events(QStringLiteral("request")))
        QVERIFY2(!e.value(QStringLiteral("cmd")).toString().contains(QLatin1String("upgrade")),
            qPrintable(e.value(QStringLiteral("cmd")).toString()));
    for (const QJsonObject &e : events(QStringLiteral("state")))
        QVERIFY(e.value(QStringLiteral("to")).toString() == QLatin1String("operational"));
    QVERIFY(wizard.selectedDevice().isOperational());
    BoxAnswerer yes {QMessageBox::Yes};
    QVERIFY(wizard.close());
}

// One run of programs at their own pace, told in the order it happens.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void tst_WizardUpgrade::killedAfterTheFlashRestoresOnTheNextStart()
{
    // The upgrade runs in a process of its own, killed between the flash and the restore: the
    // wizard program in auto-run mode, or the console front end on the same upgrade session.
    // Each case is a run at the device's and the program's pace, in namespaces of its own with
    // an emulator, a data folder and a home of its own: both run up to the kill at once.
    const struct
    {
        const char *name;
        bool console;
    } table[] = {{"wizard", false}, {"console", true}};
    std::vector<KilledRun> runs;
    auto backToHost = qScopeGuard([&] {
        lab->enter(hostNs);
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
    });
    for (const auto &row : table) {
        KilledRun c;
        c.name = QString::fromLatin1(row.name);
        c.console = row.console;
        const QByteArray name = c.name.toUtf8() + ": ";
        if (runs.empty()) {
            c.host = hostNs;
            c.dev = devNs;
        } else {
            c.host = killedHostNs;
            c.dev = killedDevNs;
        }
        c.log = QStringLiteral("killed-%1/sim").arg(c.name);
        c.work = dir.filePath(QStringLiteral("killed-") + c.name);
        c.xdg = c.work + QStringLiteral("/xdg");
        QVERIFY2(QDir(c.work).removeRecursively() && QDir().mkpath(c.xdg), name + "work folder");
        QString error;
        c.image = c.work + QStringLiteral("/nerovia-6.0.1.4.0.bin");
        QVERIFY2(!WizardTest::writeImage(c.image,
                     {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")}, &error)
                      .isEmpty(),
            qPrintable(name + error));
        const QString extraFile = c.work + QStringLiteral("/wan.ini");
        {
            QFile f(extraFile);
            QVERIFY2(f.open(QIODevice::WriteOnly), name + "wan.ini");
            f.write("[wan]\r\nmtu=1492\r\n");
        }
        // The new software takes its time to start: the kill falls between flash and restore.
        c.sim = lab->start(c.dev,
            {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
                QStringLiteral("d0"), QStringLiteral("--log"), dir.filePath(c.log + ".jsonl"),
                QStringLiteral("--upgrade-delay"), QStringLiteral("500"),
                QStringLiteral("--bootp-interval"), QStringLiteral("500"),
                QStringLiteral("--flash-time"), QStringLiteral("1000"),
                QStringLiteral("--boot-time"), QStringLiteral("4000"), QStringLiteral("--file"),
                QStringLiteral("wan.ini=") + extraFile});
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return c.sim->state() == QProcess::NotRunning
                             || !events(QStringLiteral("ready"), c.log).isEmpty();
                     },
                     10000)
                && c.sim->state() == QProcess::Running,
            name + "the emulator did not start");
        runs.push_back(std::move(c));
    }

    // The wizard first: until its discovery page shows, the test waits on its X server and
    // its windows, which the console's flash does not wait for.
    for (KilledRun &c : runs) {
        const QByteArray name = c.name.toUtf8() + ": ";
        const QString env = QStringLiteral("XDG_DATA_HOME=") + c.xdg;
        if (c.console)
            continue;
        // The wizard finds the image and its configuration beside itself; its instance lock
        // goes into a runtime folder of its own, apart from this test's.
        const QString program = c.work + QStringLiteral("/nerovia-upgrade-wizard");
        QVERIFY2(QFile::copy(QStringLiteral(NEROVIA_WIZARD_PATH), program), name + "copy");
        QFile config(c.work + QStringLiteral("/nerovia-upgrade-wizard.config"));
        QVERIFY2(config.open(QIODevice::WriteOnly), name + "config");
        config.write("<configuration><AutoRun>on timeout=100</AutoRun></configuration>\n");
        config.close();
        const QString runtime = c.work + QStringLiteral("/run");
        QVERIFY2(QDir().mkpath(runtime), name + "runtime folder");
        QVERIFY2(QFile::setPermissions(runtime,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
            name + "runtime folder");
        // Welcome and licence wait for the user: an X server of its own, and Next pressed
        // on both as a user would.
        c.xvfb = lab->start(c.host,
            {QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QString display;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         while (c.xvfb->canReadLine()) {
                             const QString line
                                 = QString::fromLocal8Bit(c.xvfb->readLine()).trimmed();
                             bool number = false;
                             line.toInt(&number);
                             if (number)
                                 display = QLatin1Char(':') + line;
                         }
                         return !display.isEmpty() || c.xvfb->state() == QProcess::NotRunning;
                     },
                     30000),
            name + "Xvfb did not start");
        QVERIFY2(!display.isEmpty(), name + c.xvfb->readAll());
        // A home of its own: the program keeps its settings, window size and log there, never
        // in the home of the user who runs the tests (the backups stay below XDG_DATA_HOME).
        const QString home = c.work + QStringLiteral("/home");
        QVERIFY2(QDir().mkpath(home), name + "home");
        c.program = lab->start(c.host,
            {QStringLiteral("env"), env, QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                QStringLiteral("HOME=") + home,
                QStringLiteral("XDG_CONFIG_HOME=") + home + "/config",
                QStringLiteral("XDG_CACHE_HOME=") + home + "/cache",
                QStringLiteral("XDG_STATE_HOME=") + home + "/state",
                QStringLiteral("DISPLAY=") + display, QStringLiteral("QT_QPA_PLATFORM=xcb"),
                QStringLiteral("QT_LOGGING_RULES=nerovia.app.wizard.debug=true"), program});
        QByteArray wizardLog;
        auto pageShown = [&](int page) {
            wizardLog += c.program->readAll();
            return wizardLog.contains("showing page " + QByteArray::number(page));
        };
        auto pressNext = [&] {
            return lab->run(c.host,
                {QStringLiteral("env"), QStringLiteral("DISPLAY=") + display,
                    QStringLiteral("xdotool"), QStringLiteral("search"), QStringLiteral("--sync"),
                    QStringLiteral("--name"), QStringLiteral("Nerovia Upgrade Wizard"),
                    QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                    QStringLiteral("--clearmodifiers"), QStringLiteral("alt+Right")},
                nullptr, 60000);
        };
        QVERIFY2(pressNext(), name + "no wizard window to press Next on");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return pageShown(CMyWizard::PageLicense)
                             || pageShown(CMyWizard::PageDiscover);
                     },
                     30000),
            name + wizardLog.right(2000));
        if (!pageShown(CMyWizard::PageDiscover)) {
            QVERIFY2(pressNext(), name + "no wizard window to press Next on");
            QVERIFY2(QTest::qWaitFor([&] { return pageShown(CMyWizard::PageDiscover); }, 30000),
                name + wizardLog.right(2000));
        }
        c.out = wizardLog;
    }
    for (KilledRun &c : runs)
        if (c.console)
            c.program = lab->start(c.host,
                {QStringLiteral("env"), QStringLiteral("XDG_DATA_HOME=") + c.xdg,
                    QStringLiteral(NEROVIA_CLI_PATH), QStringLiteral("upgrade"),
                    QStringLiteral("NVSIM0001"), c.image, QStringLiteral("--json")});

    // Each program is killed as soon as its device was flashed.
    const auto killFlashed = [&] {
        bool all = true;
        for (KilledRun &c : runs) {
            if (c.flashed)
                continue;
            c.flashed = !events(QStringLiteral("flashed"), c.log).isEmpty();
            c.runningAtFlash = c.program->state() == QProcess::Running;
            if (c.flashed && c.runningAtFlash)
                c.killed = ::kill(pid_t(c.program->processId()), SIGKILL) == 0;
            if (!c.flashed && !c.runningAtFlash)
                return true;
            all = all && c.flashed;
        }
        return all;
    };
    // Each case's checks below say which one the wait ended without.
    static_cast<void>(QTest::qWaitFor(killFlashed, 180000));
    for (KilledRun &c : runs) {
        const QByteArray name = c.name.toUtf8() + ": ";
        QVERIFY2(c.flashed,
            qPrintable(
                QStringLiteral("%1: the device was never flashed: %2")
                    .arg(c.name,
                        QString::fromLocal8Bit((c.out + c.program->readAll()).right(2000)))));
        QVERIFY2(c.runningAtFlash, name + c.out.right(2000) + c.program->readAll());
        QVERIFY2(c.killed, name + "kill");
        // The kill may have been seen already while the other case went on.
        QVERIFY2(c.program->state() == QProcess::NotRunning || c.program->waitForFinished(10000),
            name + "still running after the kill");
        if (c.xvfb) {
            c.xvfb->terminate();
            c.xvfb->waitForFinished(10000);
        }
        QVERIFY2(events(QStringLiteral("upload"), c.log).isEmpty(),
            name + "the restore began before the kill");
    }

    // The restores in turn: the wizard of the next start runs in this test's own process.
    for (const KilledRun &c : runs) {
        restoreOnTheNextStart(c);
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_WizardUpgrade::restoreOnTheNextStart(const KilledRun &c)
{
    const QByteArray name = c.name.toUtf8() + ": ";
    QVERIFY2(lab->enter(c.host), name + lab->lastError().toUtf8());
    qputenv("XDG_DATA_HOME", c.xdg.toLocal8Bit());

    // What the device sent is on disk, whole and for the owner only, waiting for its restore.
    QList<CConfigBackup> saved = backups();
    COMPARE_IN(c.name, saved.size(), 1);
    verifyBackupFiles(saved.first(), c.log, c.name);
    if (QTest::currentTestFailed())
        return;
    COMPARE_IN(c.name, int(saved.first().state), int(CConfigBackup::StatePending));
    QVERIFY2(
        QTest::qWaitFor(
            [&] {
                for (const QJsonObject &e : events(QStringLiteral("state"), c.log))
                    if (e.value(QStringLiteral("to")).toString() == QLatin1String("operational")
                        && e.value(QStringLiteral("build")).toString()
                            == QLatin1String("6.0.1.4.0"))
                        return true;
                return false;
            },
            60000),
        name + "the device never came back with the new software");

    // The next start finds the device, offers the restore, and once accepted puts it back.
    clearProperties();
    CMyWizard wizard;
    // Without auto-run the search ends after its ticks: long enough ones for a device that
    // is up already.
    shortenHostTimings(wizard, 200);
    BoxAnswerer yes {QMessageBox::Yes, 120000};
    // Without auto-run the device page waits for the user's Next.
    wizard.show();
    wizard.slotNext(); // welcome
    if (wizard.currentPage() == wizard.page(CMyWizard::PageLicense))
        wizard.slotNext();
    CWizardPage *devicePage = wizard.page(CMyWizard::PageDevice);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return wizard.currentPage() == devicePage && devicePage->enabledNext()
                         && wizard.selectedDevice().isAccessGranted();
                 },
                 60000),
        name + QByteArray::number(wizard.indexOf(wizard.currentPage())));
    wizard.slotNext();
    const bool done = QTest::qWaitFor(
        [&] { return wizard.currentPage() == wizard.page(CMyWizard::PageCompletion); }, 120000);
    const auto *upgrade = static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade));
    QStringList steps;
    for (int s : upgrade->stepsEntered())
        steps.append(CUpgradeSession::stepName(s));
    QVERIFY2(done,
        qPrintable(QStringLiteral("%1: stopped on page %2, steps %3, result %4/%5, boxes %6")
                       .arg(c.name)
                       .arg(wizard.indexOf(wizard.currentPage()))
                       .arg(steps.join(QStringLiteral(", ")))
                       .arg(wizard.upgradeResult())
                       .arg(wizard.upgradeResultDetail())
                       .arg(yes.texts.join(QLatin1Char('|')))));
    QVERIFY2(!yes.texts.isEmpty() && yes.texts.first().contains(saved.first().folder()),
        qPrintable(name + yes.texts.join(QLatin1Char('|'))));
    QVERIFY2(yes.texts.first().contains(QStringLiteral("wan.ini")),
        qPrintable(name + yes.texts.first()));
    COMPARE_IN(c.name, steps.join(QStringLiteral(", ")),
        QStringLiteral("detect, restore isp.def, restore languages, restore configuration, load "
                       "configuration, info, done"));
    QMap<QString, QString> uploaded;
    for (const QJsonObject &e : events(QStringLiteral("upload"), c.log))
        uploaded.insert(e.value(QStringLiteral("file")).toString(),
            e.value(QStringLiteral("sha256")).toString());
    for (const CConfigBackup::File &file : saved.first().files)
        COMPARE_IN(c.name, uploaded.value(file.name),
            QString::fromLatin1(
                QCryptographicHash::hash(file.content, QCryptographicHash::Sha256).toHex()));
    COMPARE_IN(c.name, events(QStringLiteral("config_loaded"), c.log).size(), 1);
    // No second upgrade.
    COMPARE_IN(c.name, events(QStringLiteral("flashed"), c.log).size(), 1);
    saved = backups();
    COMPARE_IN(c.name, saved.size(), 1);
    COMPARE_IN(c.name, int(saved.first().state), int(CConfigBackup::StateRestored));
    QVERIFY2(wizard.close(), name + "close");
}

#include "tst_wizardupgrade.moc"
