#include "fleetupgrade.h"

#include "bootloaderimage.h"
#include "configbackup.h"
#include "deviceproperties.h"
#include "fakedevice.h"
#include "imagefiles.h"
#include "neroviadev.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using F = CFleetUpgrade;
using S = CUpgradeSession;

// A bench of devices played in the process, upgraded by one run: each device its own session,
// backup and result; faults of one device end only its own entry. No network, no root.
class tst_FleetUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void severalAtOnce_data();
    void severalAtOnce();
    void oneFaultEndsOnlyItsOwnDevice_data();
    void oneFaultEndsOnlyItsOwnDevice();
    void forceLetsTheRefusedOnesGo();
    void passwordAskedForEachDevice();
    void abortEndsAllAndKeepsTheBackups();
    void recoveryOfSeveralBootloaders();
    void nothingToDoEndsAtOnce();
    void recoveryWait();

private:
    struct Bench
    {
        Bench();
        // A device with files of its own ("isp.def", a listed "wan.ini" naming it).
        NeroviaTest::FakeDevice &addModem(const QString &antId);
        // Hands the modems to the run, each as the wizard knows it (found, unlocked) unless
        // locked; the run's copies talk to the modems.
        void addToRun(bool granted = true);
        // Runs to finished(); false when it did not come in time.
        bool run();

        QTemporaryDir dir;
        std::vector<std::unique_ptr<NeroviaTest::FakeDevice>> modems;
        CBootLoaderImage image;
        F fleet;
        // The most entries at work at once, and the order the sessions began in.
        int mostActive = 0;
        QList<int> sessionsBegun;
        QString backupRoot() const { return dir.filePath(QStringLiteral("backups")); }
    };
};

namespace {

const QString ImageVersion = QStringLiteral("6.0.1.4.0");
QString imagePath;

bool isActive(F::Status status)
{
    return status != F::StatusWaiting && status != F::StatusEnded;
}

} // namespace

void tst_FleetUpgrade::initTestCase()
{
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    imagePath = NeroviaTest::writeImage(dir.filePath(QStringLiteral("image.bin")),
        {QStringLiteral("--image-version"), ImageVersion}, &error);
    QVERIFY2(!imagePath.isEmpty(), qPrintable(error));
}

tst_FleetUpgrade::Bench::Bench()
{
    image.setFileName(imagePath);
    image.open(QIODevice::ReadOnly);
    fleet.setImage(&image);
    fleet.setStepDelay(0);
    fleet.setBackupRoot(backupRoot());
    QObject::connect(&fleet, &F::statusChanged, &fleet, [this](int index) {
        int n = 0;
        for (int i = 0; i < fleet.count(); ++i)
            n += isActive(fleet.status(i)) ? 1 : 0;
        mostActive = qMax(mostActive, n);
        if (fleet.status(index) == F::StatusRunning && !sessionsBegun.contains(index))
            sessionsBegun.append(index);
    });
}

NeroviaTest::FakeDevice &tst_FleetUpgrade::Bench::addModem(const QString &antId)
{
    auto modem = std::make_unique<NeroviaTest::FakeDevice>(antId);
    modem->listed = {QStringLiteral("wan.ini")};
    modem->files = {{QStringLiteral("isp.def"), "isp of " + antId.toUtf8()},
        {QStringLiteral("wan.ini"), "[wan]\r\nname=" + antId.toUtf8() + "\r\n"}};
    modems.push_back(std::move(modem));
    return *modems.back();
}

void tst_FleetUpgrade::Bench::addToRun(bool granted)
{
    for (const auto &modem : modems) {
        CNeroviaDev known(modem->name, modem->antId, modem->operational);
        // A bootloader tells its board in its request, as the finder records it.
        if (!modem->operational)
            known.setProperty(DeviceProperty::BoardName, modem->board);
        const int index = fleet.addDevice(known);
        modem->attach(fleet.device(index));
        if (granted && modem->operational) {
            // As the wizard's device pages leave it: its information read.
            QSignalSpy answered(fleet.device(index), &CNeroviaDev::actionFinished);
            fleet.device(index)->getInfo();
            QVERIFY(answered.wait(5000));
        }
    }
}

bool tst_FleetUpgrade::Bench::run()
{
    QSignalSpy finished(&fleet, &F::finished);
    if (!fleet.start())
        return false;
    return NeroviaTest::waitFor([&] { return !finished.isEmpty(); }, 60000) && finished.size() == 1
        && !fleet.isRunning();
}

void tst_FleetUpgrade::severalAtOnce_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("parallel");
    QTest::newRow("three at once") << 3 << 3;
    QTest::newRow("five, two at a time") << 5 << 2;
    QTest::newRow("in turn") << 3 << 1;
    QTest::newRow("more places than devices") << 2 << 8;
}

// Every device gets its own backup, its own files back and the image; no more than the limit
// work at once, and as many as the limit do.
void tst_FleetUpgrade::severalAtOnce()
{
    QFETCH(int, devices);
    QFETCH(int, parallel);
    Bench b;
    for (int i = 0; i < devices; ++i)
        b.addModem(QStringLiteral("NV%1").arg(i + 1, 4, 10, QLatin1Char('0')));
    b.addToRun();
    b.fleet.setParallel(parallel);
    b.fleet.setSearchInterval(33);
    QVERIFY(b.run());

    QCOMPARE(b.fleet.count(), devices);
    QCOMPARE(b.fleet.countOf(F::OutcomeDone), devices);
    QCOMPARE(b.mostActive, qMin(devices, parallel));
    QCOMPARE(b.sessionsBegun.size(), devices);
    if (parallel == 1) {
        for (int i = 0; i < devices; ++i)
            QCOMPARE(b.sessionsBegun.at(i), i);
    }
    QSet<QString> folders;
    for (int i = 0; i < devices; ++i) {
        const NeroviaTest::FakeDevice &modem = *b.modems.at(size_t(i));
        QCOMPARE(b.fleet.antId(i), modem.antId);
        QCOMPARE(b.fleet.status(i), F::StatusEnded);
        QCOMPARE(b.fleet.error(i), CNeroviaDev::ErrorNone);
        QCOMPARE(modem.imagesReceived, 1);
        QCOMPARE(modem.configLoads, 1);
        // Its own files, not another device's.
        QCOMPARE(modem.uploaded.value(QStringLiteral("wan.ini")),
            "[wan]\r\nname=" + modem.antId.toUtf8() + "\r\n");
        QCOMPARE(modem.uploaded.value(QStringLiteral("isp.def")), "isp of " + modem.antId.toUtf8());
        QCOMPARE(b.fleet.buildBefore(i), QStringLiteral("5.2.0.8.1"));
        QCOMPARE(b.fleet.buildAfter(i), ImageVersion);
        // Each session takes the run's pace.
        QCOMPARE(b.fleet.session(i)->stepDelay(), 0);
        QCOMPARE(b.fleet.session(i)->searchInterval(), 33);
        QCOMPARE(b.fleet.device(i)->searchInterval(), 33);
        const CConfigBackup backup = b.fleet.backup(i);
        QVERIFY(backup.isValid());
        QCOMPARE(backup.antId, modem.antId);
        QCOMPARE(CConfigBackup::load(backup.folder()).state, CConfigBackup::StateRestored);
        folders.insert(backup.folder());
    }
    QCOMPARE(folders.size(), devices);
}

void tst_FleetUpgrade::oneFaultEndsOnlyItsOwnDevice_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("pending");

    QTest::newRow("dies in its backup")
        << "vanish in backup" << int(F::OutcomeFailed) << int(CNeroviaDev::ErrorDeviceDied)
        << int(S::StepBackupIspDef) << false;
    QTest::newRow("unplugged in its transfer")
        << "vanish in transfer" << int(F::OutcomeFailed) << int(CNeroviaDev::ErrorTransferTimeout)
        << int(S::StepTransfer) << true;
    QTest::newRow("its bootloader refuses the image")
        << "reject image" << int(F::OutcomeFailed) << int(CNeroviaDev::ErrorStartup)
        << int(S::StepStartup) << true;
    QTest::newRow("another board")
        << "other board" << int(F::OutcomeRefused) << int(CNeroviaDev::ErrorNone) << 0 << false;
    QTest::newRow("the version it runs")
        << "same version" << int(F::OutcomeRefused) << int(CNeroviaDev::ErrorNone) << 0 << false;
    QTest::newRow("refuses its configuration back")
        << "refuse uploads" << int(F::OutcomeFailed) << int(CNeroviaDev::ErrorConfigFile)
        << int(S::StepRestoreIspDef) << true;
}

// The second of three devices fails in its own way; the first and third are upgraded all the
// same, and what it had saved stays pending on disk.
void tst_FleetUpgrade::oneFaultEndsOnlyItsOwnDevice()
{
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    QFETCH(int, error);
    QFETCH(int, step);
    QFETCH(bool, pending);

    Bench b;
    b.addModem(QStringLiteral("NV0001"));
    NeroviaTest::FakeDevice &faulty = b.addModem(QStringLiteral("NV0002"));
    b.addModem(QStringLiteral("NV0003"));
    if (fault == QLatin1String("reject image"))
        faulty.rejectImage = true;
    else if (fault == QLatin1String("other board"))
        faulty.board = QStringLiteral("OTHERBRD");
    else if (fault == QLatin1String("same version"))
        faulty.build = ImageVersion;
    else if (fault == QLatin1String("refuse uploads"))
        faulty.refuseUploads = true;
    b.addToRun();
    b.fleet.setParallel(3);
    const S::Step vanishIn = fault == QLatin1String("vanish in backup") ? S::StepBackupIspDef
        : fault == QLatin1String("vanish in transfer")                  ? S::StepTransfer
                                                                        : S::StepNone;
    QObject::connect(&b.fleet, &F::stepEntered, &faulty, [&](int index, int entered) {
        if (index == 1 && entered == vanishIn)
            faulty.vanish();
    });
    QVERIFY(b.run());

    QCOMPARE(b.fleet.outcome(0), F::OutcomeDone);
    QCOMPARE(b.fleet.outcome(2), F::OutcomeDone);
    QCOMPARE(b.modems.at(0)->imagesReceived, 1);
    QCOMPARE(b.modems.at(2)->imagesReceived, 1);
    QCOMPARE(int(b.fleet.outcome(1)), outcome);
    QCOMPARE(int(b.fleet.error(1)), error);
    QCOMPARE(S::stepName(b.fleet.failedStep(1)), S::stepName(step));
    const CConfigBackup backup = b.fleet.backup(1);
    QCOMPARE(backup.isValid(), pending);
    if (pending)
        QCOMPARE(CConfigBackup::load(backup.folder()).state, CConfigBackup::StatePending);
    if (outcome == F::OutcomeRefused) {
        // Refused before anything was asked of it beyond its information.
        QVERIFY(b.fleet.session(1) == nullptr);
        QCOMPARE(faulty.imagesReceived, 0);
        QVERIFY(faulty.commands.isEmpty());
        QCOMPARE(b.fleet.refusal(1),
            fault == QLatin1String("other board") ? CUpgradePreflight::RefusalNotCompatible
                                                  : CUpgradePreflight::RefusalSameVersion);
    }
    QCOMPARE(b.fleet.countOf(F::OutcomeDone), 2);
    QCOMPARE(b.fleet.sessionsStarted(), outcome == F::OutcomeRefused ? 2 : 3);
}

void tst_FleetUpgrade::forceLetsTheRefusedOnesGo()
{
    Bench b;
    b.addModem(QStringLiteral("NV0001")).board = QStringLiteral("OTHERBRD");
    b.addModem(QStringLiteral("NV0002")).build = ImageVersion;
    b.addToRun();
    CUpgradePreflight::Options force;
    force.forceUpgrade = true;
    b.fleet.setPreflightOptions(force);
    b.fleet.setParallel(2);
    QSignalSpy checked(&b.fleet, &F::checked);
    QVERIFY(b.run());
    QCOMPARE(b.fleet.countOf(F::OutcomeDone), 2);
    QCOMPARE(checked.size(), 2);
    // The remarks stay for the front end to tell.
    QVERIFY(!b.fleet.preflight(0).compatibility.compatible);
    QCOMPARE(b.fleet.preflight(1).compatibility.remark, CUpgradePreflight::RemarkAlreadyInstalled);
}

// Locked devices are read first; the run asks for each one's password, and one that gets none
// ends alone.
void tst_FleetUpgrade::passwordAskedForEachDevice()
{
    Bench b;
    b.addModem(QStringLiteral("NV0001")).password = QStringLiteral("one");
    b.addModem(QStringLiteral("NV0002")).password = QStringLiteral("two");
    b.addModem(QStringLiteral("NV0003"));
    b.addToRun(false);
    b.fleet.setParallel(3);
    QList<int> asked;
    QObject::connect(&b.fleet, &F::authenticationRequired, &b.fleet, [&](int index) {
        asked.append(index);
        QCOMPARE(b.fleet.status(index), F::StatusReading);
        if (index == 0) {
            b.fleet.device(index)->setPassword(QStringLiteral("one"));
            b.fleet.retryAccess(index);
        } else {
            b.fleet.giveUpAccess(index);
        }
    });
    QVERIFY(b.run());
    std::sort(asked.begin(), asked.end());
    QCOMPARE(asked, QList<int>({0, 1}));
    QCOMPARE(b.fleet.outcome(0), F::OutcomeDone);
    QCOMPARE(b.fleet.outcome(1), F::OutcomeNoAccess);
    QCOMPARE(b.fleet.error(1), CNeroviaDev::ErrorAuthentication);
    QCOMPARE(b.fleet.outcome(2), F::OutcomeDone);
    QCOMPARE(b.modems.at(1)->imagesReceived, 0);
}

// Cancel while the devices wait in their bootloaders: every session ends at once, no signal
// follows, each device lets go of its download, and every backup stays pending on disk.
void tst_FleetUpgrade::abortEndsAllAndKeepsTheBackups()
{
    Bench b;
    for (int i = 0; i < 4; ++i) {
        NeroviaTest::FakeDevice &modem
            = b.addModem(QStringLiteral("NV%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        // Slow enough to be caught waiting.
        modem.timeScale = 1.0;
        modem.bootLoaderSilentAfterFirstRequest = true;
    }
    b.addToRun();
    b.fleet.setParallel(3);
    QSignalSpy finished(&b.fleet, &F::finished);
    QSignalSpy ended(&b.fleet, &F::entryEnded);
    int waiting = 0;
    QObject::connect(&b.fleet, &F::stepEntered, &b.fleet,
        [&](int, int step) { waiting += step == S::StepStartUpgrade ? 1 : 0; });
    QVERIFY(b.fleet.start());
    QVERIFY(NeroviaTest::waitFor([&] { return waiting == 3; }, 20000));
    b.fleet.abort();
    QVERIFY(!b.fleet.isRunning());
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(b.fleet.outcome(i), F::OutcomeCancelled);
        const CUpgradeSession *session = b.fleet.session(i);
        if (i < 3) {
            QVERIFY(session && !session->isRunning());
            QCOMPARE(b.fleet.device(i)->action(), CNeroviaDev::ActionNone);
            QCOMPARE(b.fleet.failedStep(i), int(S::StepStartUpgrade));
            const CConfigBackup backup = b.fleet.backup(i);
            QVERIFY(backup.isValid());
            QCOMPARE(CConfigBackup::load(backup.folder()).state, CConfigBackup::StatePending);
        } else {
            // Its turn never came: nothing was read or saved.
            QVERIFY(session == nullptr);
            QVERIFY(b.modems.at(3)->requests.filter(QStringLiteral("DOWNLOAD-FILE")).isEmpty());
        }
    }
    QCOMPARE(CConfigBackup::list(b.backupRoot()).size(), 3);
    QTest::qWait(50);
    QVERIFY(finished.isEmpty());
    QVERIFY(ended.isEmpty());
    for (const auto &modem : b.modems)
        QCOMPARE(modem->imagesReceived, 0);
}

// Several devices stuck in their bootloaders at once: each gets the image and comes back.
void tst_FleetUpgrade::recoveryOfSeveralBootloaders()
{
    Bench b;
    for (int i = 0; i < 3; ++i) {
        NeroviaTest::FakeDevice &modem
            = b.addModem(QStringLiteral("NV%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        modem.operational = false;
        modem.bootLoaderFlags = 0x04;
    }
    b.modems.at(1)->board = QStringLiteral("OTHERBRD");
    b.addToRun();
    b.fleet.setMode(S::ModeRecovery);
    b.fleet.setParallel(3);
    b.fleet.setRecoveryWait(5000);
    QVERIFY(b.run());
    QCOMPARE(b.fleet.outcome(0), F::OutcomeDone);
    QCOMPARE(b.fleet.outcome(1), F::OutcomeRefused);
    QCOMPARE(b.fleet.refusal(1), CUpgradePreflight::RefusalNotCompatible);
    QCOMPARE(b.fleet.outcome(2), F::OutcomeDone);
    QCOMPARE(b.modems.at(0)->imagesReceived, 1);
    QCOMPARE(b.modems.at(1)->imagesReceived, 0);
    QCOMPARE(b.modems.at(2)->imagesReceived, 1);
    QCOMPARE(b.fleet.buildAfter(0), ImageVersion);
    QVERIFY(!b.fleet.backup(0).isValid());
}

void tst_FleetUpgrade::nothingToDoEndsAtOnce()
{
    F fleet;
    QSignalSpy finished(&fleet, &F::finished);
    QVERIFY(fleet.start());
    QVERIFY(!fleet.start());
    // Not from inside start(): its caller connects and returns first.
    QVERIFY(finished.isEmpty());
    QVERIFY(finished.wait(1000));
    QCOMPARE(fleet.count(), 0);
    QVERIFY(!fleet.isRunning());
}

void tst_FleetUpgrade::recoveryWait()
{
    // A second per 20 KiB plus ten to write the image, 35 s to start it, and the interface's
    // allowance on top.
    QCOMPARE(F::recoveryWaitMs(204800, 0), 20000 + 35000);
    QCOMPARE(F::recoveryWaitMs(204800, 5000), 20000 + 35000 + 5000);
    QCOMPARE(F::recoveryWaitMs(204800, -5000), 20000 + 35000);
    QCOMPARE(F::recoveryWaitMs(qint64(1) << 40, 0), 3600 * 1000);
}

QTEST_GUILESS_MAIN(tst_FleetUpgrade)
#include "tst_fleetupgrade.moc"
