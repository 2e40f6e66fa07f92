/*
 * Checks the upgrade session on two levels. The first tests walk the step table as pure functions
 * of a Facts value: which step comes first, which follows, and which are passed over. The others
 * run whole sessions against a fake device through Bench, which owns the folder, the device
 * record, the image and the session. A test sets up the fake device, calls makeDevice(), then
 * run(), and afterwards compares the steps, the uploads and the backup on disk. Faults are
 * injected from the stepEntered signal, so they strike at a known step. The image and its language
 * file are written once and shared.
 */
#include "upgradesession.h"

#include "bootloaderimage.h"
#include "configbackup.h"
#include "fakedevice.h"
#include "fakedevicelink.h"
#include "imagefiles.h"
#include "neroviadev.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using S = CUpgradeSession;
// Lets a Facts value travel as a column of stepOrder_data().
Q_DECLARE_METATYPE(S::Facts)

// The order of the upgrade's steps, taken from the step table alone, and whole sessions against
// a device played in the process: no network, no root.
class tst_UpgradeSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot of this name once before all others. It writes the image that the
    // constructor of Bench opens.
    void initTestCase();
    void stepOrder_data();
    void stepOrder();
    void stepTableDescribesEveryStep();
    void stepNames();
    void newSoftwareSteps_data();
    void newSoftwareSteps();
    void everyStepEndsTheRun_data();
    void everyStepEndsTheRun();
    void startNeedsADevice();
    void stepDelay();
    void searchIntervalGoesToTheDevice();

    void wholeRun_data();
    void wholeRun();
    void secondRunOnTheSamePage();
    void deviceVanishes_data();
    void deviceVanishes();
    void refusedRestoreNamesTheNewBuild();
    void passwordChangedByTheRestore_data();
    void passwordChangedByTheRestore();
    void unwritableBackupLeavesTheDeviceAlone();
    void everyListedNameComesBack();
    void listedFileTheDeviceCannotGive();
    void refusedImageIsTheDevicesReason();
    void recoveryNeedsADeviceInItsBootloader();
    void failureTellsWhatFailed_data();
    void failureTellsWhatFailed();

private:
    // A device, its image and a session, each run in a folder of its own.
    struct Bench
    {
        // The order of the members matters. They are destroyed from the last to the first, so the
        // session goes before the image and the device it points to, and the folder goes last,
        // after everything that keeps files in it.
        Bench();
        QTemporaryDir dir;
        NeroviaTest::FakeDevice modem;
        // Empty until makeDevice(), because the record takes its operational flag from modem,
        // which a test sets first.
        std::unique_ptr<CNeroviaDev> dev;
        CBootLoaderImage image;
        CUpgradeSession session;
        // The names of the steps entered in the latest run, in order. run() empties it, so a
        // second run on the same bench lists only its own.
        QStringList steps;
        QString backupRoot() const { return dir.filePath(QStringLiteral("backups")); }
        // Makes the host's device record; an operational one answered INFO already, as the
        // wizard's pages and the console ask for it first.
        bool makeDevice(const QString &password = QString());
        // Runs the session to its end; false when it did not end in time.
        bool run(const std::function<bool(CUpgradeSession &)> &start = {});
        // Both are copied from the finished signal by run(). They keep their old values when a run
        // could not start or did not end in time, so look at the result of run() first.
        CNeroviaDev::Error error = CNeroviaDev::ErrorNone;
        int failedStep = -1;
    };

    // Walks the steps from the first to the end, by name. A step entered with nothing to do
    // carries "~" (done a moment later) or "!" (done at once).
    static QString walk(const S::Facts &facts);
};

QString tst_UpgradeSession::walk(const S::Facts &facts)
{
    QStringList out;
    S::Step step = S::firstStep(facts);
    // The limit of 40 ends the walk if two steps ever lead to each other. The comparison then
    // fails with a long list instead of hanging.
    while (step != S::StepNone && out.size() < 40) {
        QString text = S::stepName(step);
        switch (S::entry(step, facts)) {
        case S::EntrySkip:
            text += QLatin1Char('~');
            break;
        case S::EntrySkipNow:
            text += QLatin1Char('!');
            break;
        case S::EntryCall:
            break;
        }
        out.append(text);
        step = S::nextStep(step, facts);
    }
    return out.join(QStringLiteral(", "));
}

void tst_UpgradeSession::stepOrder_data()
{
    QTest::addColumn<S::Facts>("facts");
    QTest::addColumn<QString>("steps");

    // The pieces shared by many rows. Each stands for a whole phase, so a row shows at a glance
    // which phases it has and in which order.
    const QString upgrade = QStringLiteral("upgrade mode, transfer, flashing and starting");
    const QString modernBackup = QStringLiteral(
        "backup isp.def, list languages, list configuration, backup configuration");
    const QString modernRestore = QStringLiteral(
        "restore isp.def, restore languages, restore configuration, load configuration, info");

    // The backup reads what the device has; the restore then has something to put back.
    S::Facts modern;
    // mode, firstRun and backup stay at their defaults: an upgrade, for the first time, with a
    // backup. Rows copied from this one name just what differs.
    modern.tpVersion = 12;
    modern.configFiles = 2;
    modern.languages = 1;
    modern.ispDef = true;
    QTest::newRow("operational modern device")
        << modern
        << QStringLiteral("detect, %1, %2, %3, done~").arg(modernBackup, upgrade, modernRestore);

    S::Facts later = modern;
    // 20 is above the limit of 12, so the version is compared by size and not by its first digit.
    later.tpVersion = 20;
    QTest::newRow("protocol 2.0 counts as modern")
        << later
        << QStringLiteral("detect, %1, %2, %3, done~").arg(modernBackup, upgrade, modernRestore);

    S::Facts old;
    // 11 is just below the limit: such a device cannot list its files, so the single user.ini
    // takes the place of the languages and the configuration list, in the backup and in the
    // restore.
    old.tpVersion = 11;
    old.userIni = true;
    old.ispDef = true;
    QTest::newRow("old device with user.ini")
        << old
        << QStringLiteral("detect, backup isp.def, backup user.ini, %1, restore isp.def, "
                          "restore user.ini, load configuration, info, done~")
               .arg(upgrade);

    S::Facts oldBare = old;
    // The backup steps still run, as only asking shows that the files are absent. The restore
    // steps are then passed over: isp.def at once, user.ini and the load a moment later.
    oldBare.userIni = false;
    oldBare.ispDef = false;
    QTest::newRow("old device without user.ini or isp.def")
        << oldBare
        << QStringLiteral("detect, backup isp.def, backup user.ini, %1, restore isp.def!, "
                          "restore user.ini~, load configuration~, info, done~")
               .arg(upgrade);

    // A bootloader reports no protocol version: it counts as old, and nothing was saved.
    S::Facts bootLoader;
    // Nothing can be read from a bootloader, so the backup phase falls away as a whole, though
    // backup itself is still on.
    bootLoader.operational = false;
    bootLoader.tpVersion = 0;
    const QString nothingBackOld
        = QStringLiteral("restore isp.def!, restore user.ini~, load configuration~, info, done~");
    QTest::newRow("bootloader device")
        << bootLoader << QStringLiteral("detect, %1, %2").arg(upgrade, nothingBackOld);

    const QString nothingBack = QStringLiteral("restore isp.def!, restore languages~, "
                                               "restore configuration~, load configuration~, "
                                               "info, done~");
    S::Facts noBackup;
    // tpVersion stays at its default, which has to count as modern: the expected steps pass
    // through languages and configuration and not through user.ini.
    noBackup.backup = false;
    QTest::newRow("no backup") << noBackup
                               << QStringLiteral("detect, %1, %2").arg(upgrade, nothingBack);

    S::Facts again = modern;
    // firstRun false drops the backup phase. The counts are set to 0 as well, since nothing was
    // read that could be put back.
    again.firstRun = false;
    again.configFiles = 0;
    again.languages = 0;
    again.ispDef = false;
    QTest::newRow("second run on the same page")
        << again << QStringLiteral("detect, %1, %2").arg(upgrade, nothingBack);

    S::Facts noIspDef = modern;
    noIspDef.ispDef = false;
    QTest::newRow("missing isp.def")
        << noIspDef
        << QStringLiteral("detect, %1, %2, restore isp.def!, restore languages, restore "
                          "configuration, load configuration, info, done~")
               .arg(modernBackup, upgrade);

    S::Facts emptyList = modern;
    // isp.def is restored here, yet the load is passed over: it depends on the configuration files
    // and not on isp.def.
    emptyList.configFiles = 0;
    emptyList.languages = 0;
    QTest::newRow("modern device that lists nothing")
        << emptyList
        << QStringLiteral("detect, backup isp.def, list languages, list configuration, backup "
                          "configuration~, %1, restore isp.def, restore languages~, restore "
                          "configuration~, load configuration~, info, done~")
               .arg(upgrade);

    S::Facts restore = modern;
    // The steps of the restore are the same as after an upgrade. Only the backup and the
    // bootloader part in front of them are gone.
    restore.mode = S::ModeRestore;
    QTest::newRow("restore of a saved configuration")
        << restore << QStringLiteral("detect, %1, done~").arg(modernRestore);

    S::Facts restoreOld = old;
    restoreOld.mode = S::ModeRestore;
    QTest::newRow("restore on an old device")
        << restoreOld
        << QStringLiteral(
               "detect, restore isp.def, restore user.ini, load configuration, info, done~");

    S::Facts backupAlone = modern;
    backupAlone.mode = S::ModeBackup;
    // Set to false on purpose: a backup asked for by itself is taken again each time, while in an
    // upgrade the same flag would drop it.
    backupAlone.firstRun = false;
    QTest::newRow("backup alone") << backupAlone
                                  << QStringLiteral("detect, %1, done~").arg(modernBackup);
    S::Facts recovery = bootLoader;
    // Recovery begins with the upgrade itself, as the device is in its bootloader and there is
    // nothing to detect, save or restore. INFO still follows, to learn what runs now.
    recovery.mode = S::ModeRecovery;
    QTest::newRow("recovery of a device in its bootloader")
        << recovery << QStringLiteral("%1, info, done~").arg(upgrade);

    S::Facts backupOld = old;
    backupOld.mode = S::ModeBackup;
    QTest::newRow("backup alone, old device")
        << backupOld << QStringLiteral("detect, backup isp.def, backup user.ini, done~");
}

void tst_UpgradeSession::stepOrder()
{
    QFETCH(S::Facts, facts);
    QFETCH(QString, steps);
    QCOMPARE(walk(facts), steps);
}

// The table has one row per step (the build checks that too), each naming its own step, and
// the rows of the task list are the page's six: each step shows on the row the user reads it
// on, and the total bar counts each row once.
void tst_UpgradeSession::stepTableDescribesEveryStep()
{
    // Steps also travel as plain int, for instance in the finished signal. A number that is not a
    // step, such as -1, is answered with StepNone, whose name is empty.
    QCOMPARE(int(S::stepInfo(-1).step), int(S::StepNone));
    QCOMPARE(int(S::stepInfo(17).step), int(S::StepNone));
    QCOMPARE(S::stepName(S::StepNone), QString());

    // The steps are read from the enum and not listed by hand, so a new one is checked here
    // without any change to the test.
    const QMetaEnum steps = QMetaEnum::fromType<S::Step>();
    QSet<int> rowsMarked;
    QSet<QString> names;
    for (int i = 0; i < steps.keyCount(); ++i) {
        const int step = steps.value(i);
        if (step == S::StepNone)
            continue;
        const S::StepInfo &info = S::stepInfo(step);
        QCOMPARE(int(info.step), step);
        const QString name = S::stepName(step);
        QVERIFY2(!name.isEmpty() && !names.contains(name), steps.key(i));
        // Names have to be unique, because a failure and the console output identify a step by its
        // name alone.
        names.insert(name);
        QVERIFY2(info.doneValue == -1 || info.doneValue > 0, steps.key(i));
        // A set keeps each row once, however many steps mark it. Its size at the end equals
        // RowCount only if no row is left without a step that finishes it.
        if (info.marksRowDone)
            rowsMarked.insert(info.row);
        // A step that sets its own bar sets a total of at least one tick.
        if (info.totalFrom == S::TotalFixed)
            QVERIFY2(info.total > 0, steps.key(i));
        // The bars of the bootloader part follow the device's own waits.
        QCOMPARE(info.phase == S::PhaseBootLoader,
            info.totalFrom == S::TotalBootLoaderWait || info.totalFrom == S::TotalTransfer
                || info.totalFrom == S::TotalStartup);
        // Works in both directions: a step of the end phase has no row, and any other step has
        // one.
        QCOMPARE(info.row == S::RowNone, info.phase == S::PhaseEnd);
    }
    QCOMPARE(rowsMarked.size(), int(S::RowCount));

    // Where the page reads each step: the backup, the bootloader's three rows, the restore.
    QCOMPARE(S::stepInfo(S::StepDetect).row, S::RowDiscover);
    QCOMPARE(S::stepInfo(S::StepListLanguages).row, S::RowGetConfig);
    QCOMPARE(S::stepInfo(S::StepStartUpgrade).row, S::RowWaitForBootLoader);
    QCOMPARE(S::stepInfo(S::StepTransfer).row, S::RowTransferImage);
    QCOMPARE(S::stepInfo(S::StepStartup).row, S::RowFlashImage);
    QCOMPARE(S::stepInfo(S::StepLoadConfig).row, S::RowPutConfig);
    // The restore's bar of 80 ticks, in about sixths; the pause after INFO and the one
    // before the end.
    QCOMPARE(S::stepInfo(S::StepRestoreIspDef).total, 80);
    // Five sixths of 80 are 66.7, so the bar stands at 66 when the load is done.
    QCOMPARE(S::stepInfo(S::StepLoadConfig).doneValue, 66);
    QVERIFY(S::stepInfo(S::StepGetInfo).pauseAfter);
    // The last step has no call to make, so it is entered as a skip with a short delay and not at
    // once.
    QCOMPARE(S::entry(S::StepDone, S::Facts()), S::EntrySkip);
}

void tst_UpgradeSession::stepNames()
{
    // What the console prints and scripts read.
    QCOMPARE(S::stepName(S::StepDetect), QStringLiteral("detect"));
    QCOMPARE(S::stepName(S::StepStartUpgrade), QStringLiteral("upgrade mode"));
    QCOMPARE(S::stepName(S::StepStartup), QStringLiteral("flashing and starting"));
    QCOMPARE(S::stepName(S::StepRestoreConfigs), QStringLiteral("restore configuration"));
    QCOMPARE(S::stepName(S::StepDone), QStringLiteral("done"));
}

void tst_UpgradeSession::newSoftwareSteps_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("newSoftware");
    const QMetaEnum steps = QMetaEnum::fromType<S::Step>();
    // The wizard counts a refused password there as a finished upgrade.
    const QList<int> after {S::StepGetInfo, S::StepRestoreConfigs, S::StepRestoreUserIni,
        S::StepRestoreIspDef, S::StepRestoreLanguages, S::StepLoadConfig, S::StepDone};
    // StepNone is part of this loop too, with false expected: a run that failed in no step is not
    // one on new software.
    for (int i = 0; i < steps.keyCount(); ++i)
        QTest::newRow(steps.key(i)) << steps.value(i) << after.contains(steps.value(i));
}

void tst_UpgradeSession::newSoftwareSteps()
{
    QFETCH(int, step);
    QFETCH(bool, newSoftware);
    QCOMPARE(S::runsOnNewSoftware(step), newSoftware);
}

void tst_UpgradeSession::everyStepEndsTheRun_data()
{
    QTest::addColumn<int>("step");
    const QMetaEnum steps = QMetaEnum::fromType<S::Step>();
    for (int i = 0; i < steps.keyCount(); ++i) {
        if (steps.value(i) != S::StepNone)
            QTest::newRow(steps.key(i)) << steps.value(i);
    }
}

void tst_UpgradeSession::everyStepEndsTheRun()
{
    // Whatever the facts, every step leads to the end and none comes back to itself.
    QFETCH(int, step);
    // Each step is tried with 4 modes and 32 masks, 128 sets of facts, also those in which a run
    // would not reach it by itself.
    const S::Mode modes[] = {S::ModeUpgrade, S::ModeRestore, S::ModeBackup, S::ModeRecovery};
    for (const S::Mode mode : modes) {
        for (int mask = 0; mask < 32; ++mask) {
            // Each bit of the mask is one fact. Mask 13 = 8 + 4 + 1 gives an operational device
            // with a backup and tpVersion 12, not the first run and without isp.def. Versions 12
            // and 11 lie on either side of the limit for modern devices.
            S::Facts facts;
            facts.mode = mode;
            facts.operational = mask & 1;
            facts.firstRun = mask & 2;
            facts.backup = mask & 4;
            facts.tpVersion = mask & 8 ? 12 : 11;
            facts.ispDef = mask & 16;
            QSet<int> seen;
            S::Step s = S::Step(step);
            while (s != S::StepNone) {
                // A step seen twice means the walk would go on for ever, so it has to fail here
                // before the loop comes round again.
                QVERIFY2(!seen.contains(s), qPrintable(QStringLiteral("loop at %1").arg(s)));
                seen.insert(s);
                s = S::nextStep(s, facts);
            }
            // From any starting step the path has to pass through StepDone and not just stop
            // early.
            QVERIFY(seen.contains(S::StepDone));
            QCOMPARE(
                S::firstStep(facts), mode == S::ModeRecovery ? S::StepStartUpgrade : S::StepDetect);
        }
    }
}

namespace {

// Written into the image and compared with what the device and the session report afterwards, so
// both sides use the one value.
const QString ImageVersion = QStringLiteral("6.0.1.4.0");
QString imagePath;
QTemporaryDir *images = nullptr;

} // namespace

void tst_UpgradeSession::initTestCase()
{
    // Static, so the folder outlives this slot: every Bench opens the image from it later. It is
    // removed when the program ends.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    images = &dir;
    QString error;
    imagePath = NeroviaTest::writeImage(dir.filePath(QStringLiteral("image.bin")),
        {QStringLiteral("--image-version"), ImageVersion}, &error);
    QVERIFY2(!imagePath.isEmpty(), qPrintable(error));
    // The French language file of the image's version, beside it.
    QFile french(dir.filePath(
        S::languageFileName(QStringLiteral("NVR4410B"), ImageVersion, QStringLiteral("fr"))));
    // The name is built from the board, the version and the language, and the file lies in the
    // image's folder, where the session finds it. There is none for English, so a device that
    // lists "en" and "fr" gets the French one only.
    QVERIFY(french.open(QIODevice::WriteOnly));
    // The length is given because the content has a zero byte inside: 6 letters, the zero and one
    // more byte make 8. Without it the write would end at the zero and miss a transfer that cuts
    // there too.
    french.write("FRENCH\0\x01", 8);
}

// Prepares everything that does not depend on the kind of device. The step delay of 0 takes away
// the pause of a second between steps, and the backups go into the bench's own folder, so no test
// sees those of another.
tst_UpgradeSession::Bench::Bench()
    : modem(QStringLiteral("NV0001"))
{
    image.setFileName(imagePath);
    image.open(QIODevice::ReadOnly);
    session.setStepDelay(0);
    session.setBackupRoot(backupRoot());
    // The lambda keeps a pointer to the bench. This holds because the sender is a member of the
    // bench and the connection ends with it.
    QObject::connect(&session, &CUpgradeSession::stepEntered,
        [this](int step) { steps.append(CUpgradeSession::stepName(step)); });
}

// Call it once the fields of modem that matter from the start are set: the operational flag and
// the name are copied here. The password is the one the host knows, which may differ from the
// device's own.
bool tst_UpgradeSession::Bench::makeDevice(const QString &password)
{
    dev = std::make_unique<CNeroviaDev>(modem.name, modem.antId, modem.operational);
    dev->setPassword(password);
    // The record is attached to the fake device before INFO is asked, since the request has to
    // reach it.
    modem.attach(dev.get());
    session.setDevice(dev.get());
    session.setImage(&image);
    // A bootloader does not answer INFO, so waiting for it would only run into the time limit.
    if (!modem.operational)
        return true;
    // The spy comes before the request, so that an answer is never missed. Any finished action
    // ends the wait; its error is not looked at here.
    QSignalSpy answered(dev.get(), &CNeroviaDev::actionFinished);
    if (!dev->getInfo())
        return false;
    return NeroviaTest::waitFor([&] { return !answered.isEmpty(); }, 10000);
}

// Without an argument it starts a plain upgrade; a test passes a function to start another mode.
// True means that the run came to an end, not that it succeeded: tests of failures expect true too
// and then look at error and failedStep.
bool tst_UpgradeSession::Bench::run(const std::function<bool(CUpgradeSession &)> &start)
{
    steps.clear();
    // Set up before the start, because a run may fail at once and its signal would be lost to a
    // later spy.
    QSignalSpy finished(&session, &CUpgradeSession::finished);
    if (!(start ? start(session) : session.start()))
        return false;
    if (!NeroviaTest::waitFor([&] { return !finished.isEmpty(); }, 30000))
        return false;
    error = finished.first().at(0).value<CNeroviaDev::Error>();
    failedStep = finished.first().at(1).toInt();
    // A run has to report its end exactly once. A second finished signal makes this false.
    return finished.size() == 1;
}

void tst_UpgradeSession::wholeRun_data()
{
    QTest::addColumn<bool>("operational");
    QTest::addColumn<QString>("tpVersion");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("uploaded");
    QTest::addColumn<int>("configLoads");
    QTest::addColumn<int>("images");

    const QString upgrade = QStringLiteral("upgrade mode, transfer, flashing and starting");
    const QString modernBackup = QStringLiteral(
        "backup isp.def, list languages, list configuration, backup configuration");
    const QString modernRestore = QStringLiteral(
        "restore isp.def, restore languages, restore configuration, load configuration, info");
    // Built by the same function the session uses, so the expected name follows the image's
    // version.
    const QString french
        = S::languageFileName(QStringLiteral("NVR4410B"), ImageVersion, QStringLiteral("fr"));
    const QStringList all {
        QStringLiteral("isp.def"), QStringLiteral("user.ini"), QStringLiteral("wan.ini")};
    const QStringList listed {QStringLiteral("user.ini"), QStringLiteral("wan.ini")};

    // The step texts carry no "~" or "!" here, unlike those of walk(): a step that is passed over
    // is entered and signalled as well. The last two numbers are the loads of the configuration
    // and the images received.
    QTest::newRow("operational modern device")
        << true << "1.2.4" << all << listed << true << int(S::ModeUpgrade)
        << QStringLiteral("detect, %1, %2, %3, done").arg(modernBackup, upgrade, modernRestore)
        << QStringList {QStringLiteral("isp.def"), french, QStringLiteral("user.ini"),
               QStringLiteral("wan.ini")}
        << 1 << 1;
    QTest::newRow("protocol 2.0 counts as modern")
        << true << "2.0.0" << all << listed << true << int(S::ModeUpgrade)
        << QStringLiteral("detect, %1, %2, %3, done").arg(modernBackup, upgrade, modernRestore)
        << QStringList {QStringLiteral("isp.def"), french, QStringLiteral("user.ini"),
               QStringLiteral("wan.ini")}
        << 1 << 1;
    // The device holds wan.ini too, but an old device cannot list it, so it is neither saved nor
    // uploaded.
    QTest::newRow("old device with user.ini")
        << true << "1.1.0" << all << QStringList() << true << int(S::ModeUpgrade)
        << QStringLiteral("detect, backup isp.def, backup user.ini, %1, restore isp.def, "
                          "restore user.ini, load configuration, info, done")
               .arg(upgrade)
        << QStringList {QStringLiteral("isp.def"), QStringLiteral("user.ini")} << 1 << 1;
    // With nothing put back the configuration is not loaded either, though the step is entered.
    QTest::newRow("old device without user.ini or isp.def")
        << true << "1.1.0" << QStringList() << QStringList() << true << int(S::ModeUpgrade)
        << QStringLiteral("detect, backup isp.def, backup user.ini, %1, restore isp.def, "
                          "restore user.ini, load configuration, info, done")
               .arg(upgrade)
        << QStringList() << 0 << 1;
    // The version 1.2.4 does not count: the session learns none from a bootloader and takes the
    // old path. The files of the device are not uploaded, since none could be read before the
    // transfer.
    QTest::newRow("bootloader device")
        << false << "1.2.4" << all << listed << true << int(S::ModeUpgrade)
        << QStringLiteral("detect, %1, restore isp.def, restore user.ini, load configuration, "
                          "info, done")
               .arg(upgrade)
        << QStringList() << 0 << 1;
    const QString nothingBack
        = QStringLiteral("restore isp.def, restore languages, restore configuration, load "
                         "configuration, info, done");
    QTest::newRow("no backup") << true << "1.2.4" << all << listed << false << int(S::ModeUpgrade)
                               << QStringLiteral("detect, %1, %2").arg(upgrade, nothingBack)
                               << QStringList() << 0 << 1;
    // The three remaining files come back as usual: isp.def may be absent without stopping the
    // run.
    QTest::newRow("missing isp.def")
        << true << "1.2.4" << QStringList {QStringLiteral("user.ini"), QStringLiteral("wan.ini")}
        << listed << true << int(S::ModeUpgrade)
        << QStringLiteral("detect, %1, %2, %3, done").arg(modernBackup, upgrade, modernRestore)
        << QStringList {french, QStringLiteral("user.ini"), QStringLiteral("wan.ini")} << 1 << 1;
    // The French file goes up though no configuration was listed, as it comes from the image's
    // folder. Neither it nor isp.def brings about a load, hence the 0.
    QTest::newRow("modern device that lists nothing")
        << true << "1.2.4" << QStringList {QStringLiteral("isp.def")} << QStringList() << true
        << int(S::ModeUpgrade)
        << QStringLiteral("detect, %1, %2, %3, done").arg(modernBackup, upgrade, modernRestore)
        << QStringList {QStringLiteral("isp.def"), french} << 0 << 1;
    // The same uploads as after an upgrade, but the last number is 0: a restore sends no image.
    QTest::newRow("restore of a saved configuration")
        << true << "1.2.4" << all << listed << true << int(S::ModeRestore)
        << QStringLiteral("detect, %1, done").arg(modernRestore)
        << QStringList {QStringLiteral("isp.def"), french, QStringLiteral("user.ini"),
               QStringLiteral("wan.ini")}
        << 1 << 0;
    QTest::newRow("restore on an old device")
        << true << "1.1.0" << all << QStringList() << true << int(S::ModeRestore)
        << QStringLiteral(
               "detect, restore isp.def, restore user.ini, load configuration, info, done")
        << QStringList {QStringLiteral("isp.def"), QStringLiteral("user.ini")} << 1 << 0;
    QTest::newRow("backup alone") << true << "1.2.4" << all << listed << true << int(S::ModeBackup)
                                  << QStringLiteral("detect, %1, done").arg(modernBackup)
                                  << QStringList() << 0 << 0;
    QTest::newRow("backup alone, old device")
        << true << "1.1.0" << all << QStringList() << true << int(S::ModeBackup)
        << QStringLiteral("detect, backup isp.def, backup user.ini, done") << QStringList() << 0
        << 0;
}

// Whole runs of every order the table knows, against the device: what it was sent, what it
// got back, what it runs afterwards, and the backup on disk.
// One run checked from every side in turn, as it happens.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void tst_UpgradeSession::wholeRun()
{
    QFETCH(bool, operational);
    QFETCH(QString, tpVersion);
    QFETCH(QStringList, files);
    QFETCH(QStringList, listed);
    QFETCH(bool, backup);
    QFETCH(int, mode);
    QFETCH(QString, steps);
    QFETCH(QStringList, uploaded);
    QFETCH(int, configLoads);
    QFETCH(int, images);

    Bench b;
    b.modem.operational = operational;
    b.modem.tpVersion = tpVersion;
    b.modem.languages = {QStringLiteral("en"), QStringLiteral("fr")};
    b.modem.listed = listed;
    QMap<QString, QByteArray> before;
    // The content holds bytes above 127 and CRLF line ends. A conversion of the text encoding or
    // of the line ends on the way would change it and fail the comparison below.
    for (const QString &name : files)
        before.insert(name, "[" + name.toUtf8() + "]\r\nkey=\xc3\xa9t\xc3\xa9\r\n");
    b.modem.files = before;
    QVERIFY(b.makeDevice());
    b.session.setBackupEnabled(backup);

    CConfigBackup saved;
    if (mode == S::ModeRestore) {
        // What an earlier run saved; the device lost it since.
        saved.antId = b.modem.antId;
        // The role tells the restore how to treat a file. user.ini has a role of its own on an old
        // device only; on a modern one it is a configuration file like wan.ini.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            saved.files.append({it.key(),
                it.key() == QLatin1String("isp.def") ? CConfigBackup::RoleIspDef
                    : it.key() == QLatin1String("user.ini") && tpVersion == QLatin1String("1.1.0")
                    ? CConfigBackup::RoleUserIni
                    : CConfigBackup::RoleConfig,
                it.value()});
        saved.languages = {QStringLiteral("fr")};
        QVERIFY2(saved.save(b.backupRoot()), qPrintable(saved.errorText()));
        // Cleared after the save, so whatever is uploaded can have come only from the backup.
        b.modem.files.clear();
    }
    const bool ended = b.run([&](CUpgradeSession &s) {
        if (mode == S::ModeRestore)
            return s.startRestore(saved);
        if (mode == S::ModeBackup)
            return s.startBackup();
        if (mode == S::ModeRecovery)
            return s.startRecovery();
        return s.start();
    });
    // On a failure the message lists the steps entered so far, and the last of them is where the
    // run got stuck.
    QVERIFY2(ended, qPrintable(b.steps.join(QStringLiteral(", "))));
    QCOMPARE(b.error, CNeroviaDev::ErrorNone);
    QCOMPARE(b.steps.join(QStringLiteral(", ")), steps);

    QStringList sorted = uploaded;
    sorted.sort();
    // uploaded is a map and gives its keys in sorted order, so the expected names are sorted
    // first. The order of the uploads themselves is not checked here.
    QCOMPARE(b.modem.uploaded.keys(), sorted);
    // What went back is what the device had, byte for byte.
    for (const QString &name : std::as_const(uploaded)) {
        // Language files come from the image's folder and not from the device, so they have
        // content of their own to compare with. The 8 counts the zero byte inside.
        if (name.endsWith(QLatin1String(".lng")))
            QCOMPARE(b.modem.uploaded.value(name), QByteArray("FRENCH\0\x01", 8));
        else
            QCOMPARE(b.modem.uploaded.value(name), before.value(name));
    }
    QCOMPARE(b.modem.configLoads, configLoads);
    QCOMPARE(b.modem.imagesReceived, images);
    // A bootloader cannot hear a command: it is given its image when it asks.
    if (!operational)
        QVERIFY2(!b.modem.requests.contains(QStringLiteral("EXEC-CLI software upgrade")),
            qPrintable(b.modem.requests.join(QStringLiteral(", "))));
    if (images > 0) {
        QCOMPARE(b.modem.build, ImageVersion);
        // Three views of the same outcome: what the fake device runs, what the session reports and
        // what the host's record says.
        QCOMPARE(b.session.installedBuild(), ImageVersion);
        QVERIFY(b.dev->isOperational());
    }

    const CConfigBackup disk = b.session.diskBackup();
    if (mode == S::ModeBackup) {
        QVERIFY(disk.isValid());
        QCOMPARE(disk.state, CConfigBackup::StateSaved);
        // Read again from the folder, so it is the files on disk that are compared and not what
        // the session still holds in memory.
        const CConfigBackup loaded = CConfigBackup::load(disk.folder());
        QStringList names;
        for (const CConfigBackup::File &f : loaded.files) {
            names.append(f.name);
            QCOMPARE(f.content, before.value(f.name));
        }
        names.sort();
        // The fixed files, and on a modern device the listed ones.
        QStringList expected;
        // On 1.2.4 with all files this gives isp.def, user.ini and wan.ini; on 1.1.0, where
        // nothing is listed, only isp.def and user.ini.
        for (const QString &name : files) {
            if (name == QLatin1String("isp.def") || listed.contains(name)
                || (name == QLatin1String("user.ini") && tpVersion == QLatin1String("1.1.0")))
                expected.append(name);
        }
        expected.sort();
        QCOMPARE(names, expected);
    } else if (mode == S::ModeRestore || (backup && operational && !uploaded.isEmpty())) {
        // Reached by each restore, and by an upgrade that saved and put back something. An upgrade
        // of a device with no files has no upload and leaves no backup, so it is checked in the
        // last branch.
        QVERIFY(disk.isValid());
        QCOMPARE(disk.state, CConfigBackup::StateRestored);
        // A restore alone installs nothing, so only an upgrade has a build to note here.
        if (mode == S::ModeUpgrade)
            QCOMPARE(disk.buildAfter, ImageVersion);
    } else {
        QVERIFY(!disk.isValid());
    }
}

// After a run the page's session backs up nothing again: the device's configuration is the
// one it restored.
void tst_UpgradeSession::secondRunOnTheSamePage()
{
    Bench b;
    b.modem.files.insert(QStringLiteral("isp.def"), "isp");
    QVERIFY(b.makeDevice());
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorNone);
    // This flag is what drops the backup phase from the second run.
    QVERIFY(!b.session.isFirstRun());
    // Emptied so that the check at the end speaks of the second run alone. imagesReceived is not
    // reset and counts both.
    b.modem.uploaded.clear();
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorNone);
    // The restore steps are entered but have nothing to send: isp.def was put back in the first
    // run and is not sent twice.
    QCOMPARE(b.steps.join(QStringLiteral(", ")),
        QStringLiteral("detect, upgrade mode, transfer, flashing and starting, restore isp.def, "
                       "restore languages, restore configuration, load configuration, info, "
                       "done"));
    QVERIFY(b.modem.uploaded.isEmpty());
    QCOMPARE(b.modem.imagesReceived, 2);
}

void tst_UpgradeSession::deviceVanishes_data()
{
    QTest::addColumn<QString>("tpVersion");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("failedStep");
    QTest::addColumn<bool>("pending");

    // Builds a row and its name from the version and the step, for example "1.2.4, detect". The
    // step at which the device vanishes and the one that fails are given apart, as they are not
    // always the same.
    const auto row
        = [](const char *tp, S::Step step, CNeroviaDev::Error error, S::Step failed, bool pending) {
              QTest::addRow("%s, %s", tp, qPrintable(S::stepName(step)))
                  << QString::fromLatin1(tp) << int(step) << int(error) << int(failed) << pending;
          };
    // Detection looks for the device and so ends with a discovery timeout, while the steps that
    // send a request to a known device end with ErrorDeviceDied.
    row("1.2.4", S::StepDetect, CNeroviaDev::ErrorDiscoveryTimeout, S::StepDetect, false);
    row("1.2.4", S::StepBackupIspDef, CNeroviaDev::ErrorDeviceDied, S::StepBackupIspDef, false);
    // A language list that does not come is no reason to stop; the next step finds it gone.
    row("1.2.4", S::StepListLanguages, CNeroviaDev::ErrorDeviceDied, S::StepListConfigs, false);
    row("1.2.4", S::StepListConfigs, CNeroviaDev::ErrorDeviceDied, S::StepListConfigs, false);
    row("1.2.4", S::StepBackupConfigs, CNeroviaDev::ErrorDeviceDied, S::StepBackupConfigs, false);
    // Runs with 1.1.0 because only an old device passes through the user.ini steps. On a modern
    // one the step would never be entered and the device would not vanish.
    row("1.1.0", S::StepBackupUserIni, CNeroviaDev::ErrorDeviceDied, S::StepBackupUserIni, false);
    // From here on the configuration is saved on disk and waits there.
    row("1.2.4", S::StepStartUpgrade, CNeroviaDev::ErrorDiscoveryTimeout, S::StepStartUpgrade,
        true);
    // The error follows what the step waits for: blocks of the image here, the return of the
    // device in the start-up step, an answer to a request in the restore.
    row("1.2.4", S::StepTransfer, CNeroviaDev::ErrorTransferTimeout, S::StepTransfer, true);
    row("1.2.4", S::StepStartup, CNeroviaDev::ErrorDiscoveryTimeout, S::StepStartup, true);
    row("1.2.4", S::StepRestoreIspDef, CNeroviaDev::ErrorDeviceDied, S::StepRestoreIspDef, true);
    row("1.2.4", S::StepRestoreLanguages, CNeroviaDev::ErrorDeviceDied, S::StepRestoreLanguages,
        true);
    row("1.2.4", S::StepRestoreConfigs, CNeroviaDev::ErrorDeviceDied, S::StepRestoreConfigs, true);
    row("1.1.0", S::StepRestoreUserIni, CNeroviaDev::ErrorDeviceDied, S::StepRestoreUserIni, true);
    row("1.2.4", S::StepLoadConfig, CNeroviaDev::ErrorDeviceDied, S::StepLoadConfig, true);
    // Even after all files are back the backup stays pending: it counts as restored only when the
    // run ends well.
    row("1.2.4", S::StepGetInfo, CNeroviaDev::ErrorDeviceDied, S::StepGetInfo, true);
}

// The device stops answering as a step begins: the run ends in that step with the device's
// error, once, and a saved configuration stays pending on disk.
void tst_UpgradeSession::deviceVanishes()
{
    QFETCH(QString, tpVersion);
    QFETCH(int, step);
    QFETCH(int, error);
    QFETCH(int, failedStep);
    QFETCH(bool, pending);

    Bench b;
    b.modem.tpVersion = tpVersion;
    b.modem.languages = {QStringLiteral("en"), QStringLiteral("fr")};
    b.modem.listed = {QStringLiteral("wan.ini")};
    b.modem.files = {{QStringLiteral("isp.def"), "isp"}, {QStringLiteral("user.ini"), "user"},
        {QStringLiteral("wan.ini"), "wan"}};
    QVERIFY(b.makeDevice());
    // The device vanishes while the signal is being handled, as the step begins, so what the step
    // asks for meets silence.
    QObject::connect(&b.session, &CUpgradeSession::stepEntered, &b.modem, [&](int entered) {
        if (entered == step)
            b.modem.vanish();
    });
    // True although the run fails: it did end, and once. The failure itself is in error and
    // failedStep.
    QVERIFY2(b.run(), qPrintable(b.steps.join(QStringLiteral(", "))));
    QCOMPARE(int(b.error), error);
    // Compared by name, so that a mismatch prints two step names and not two numbers.
    QCOMPARE(S::stepName(b.failedStep), S::stepName(failedStep));
    QCOMPARE(b.session.errorCode(), CNeroviaDev::Error(error));
    QVERIFY(!b.session.isRunning());
    const CConfigBackup disk = b.session.diskBackup();
    QCOMPARE(disk.isValid(), pending);
    // The backup has to be found by the device's antId too, as a later search for one that waits
    // would do, and not only through this session.
    if (pending)
        QCOMPARE(
            CConfigBackup::newestPending(b.backupRoot(), b.modem.antId).folder(), disk.folder());
    // Nothing the device had is lost: the backup holds every file it gave.
    if (pending) {
        const CConfigBackup loaded = CConfigBackup::load(disk.folder());
        QStringList names;
        for (const CConfigBackup::File &f : loaded.files)
            names.append(f.name);
        QVERIFY2(names.contains(QStringLiteral("isp.def")), qPrintable(names.join(' ')));
    }
}

// The device runs the new software but refuses the configuration: the run fails there, the
// backup waits, and what the device runs is named right (the image's build, not the old one).
void tst_UpgradeSession::refusedRestoreNamesTheNewBuild()
{
    Bench b;
    b.modem.files = {{QStringLiteral("isp.def"), "isp"}};
    QVERIFY(b.makeDevice());
    // Refusing begins with the first restore step. The backup and the transfer before it run
    // undisturbed, so the new software is in place when the refusal comes.
    QObject::connect(&b.session, &CUpgradeSession::stepEntered, &b.modem, [&](int entered) {
        if (entered == S::StepRestoreIspDef)
            b.modem.refuseUploads = true;
    });
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorConfigFile);
    QCOMPARE(S::stepName(b.failedStep), QStringLiteral("restore isp.def"));
    QVERIFY(b.session.reachedRestore());
    // The run asks for INFO only after the restore, so the device record still holds the build
    // from before. Whoever wants to know what runs now has to ask the session, as the next line
    // does.
    QCOMPARE(b.dev->build(false), QStringLiteral("5.2.0.8.1")); // as INFO told before
    QCOMPARE(b.session.installedBuild(), ImageVersion);
    const CConfigBackup disk = CConfigBackup::load(b.session.diskBackup().folder());
    // Pending, but with both builds noted: the backup tells from which software it came and on
    // which the restore failed.
    QCOMPARE(disk.state, CConfigBackup::StatePending);
    QCOMPARE(disk.buildBefore, QStringLiteral("5.2.0.8.1"));
    QCOMPARE(disk.buildAfter, ImageVersion);
}

void tst_UpgradeSession::passwordChangedByTheRestore_data()
{
    QTest::addColumn<bool>("newPasswordKnown");
    QTest::newRow("the user gives the new password") << true;
    QTest::newRow("the user gives up") << false;
}

// The restored configuration brings another password: the run asks for it once INFO is
// refused, and goes on with it or ends with the authentication error on the new software.
void tst_UpgradeSession::passwordChangedByTheRestore()
{
    QFETCH(bool, newPasswordKnown);
    Bench b;
    // The fake device starts with one password and takes the other when it loads the
    // configuration. That makes INFO, the step after the load, the first request to be refused.
    b.modem.password = QStringLiteral("old");
    b.modem.passwordAfterLoad = QStringLiteral("new");
    b.modem.listed = {QStringLiteral("user.ini")};
    b.modem.files = {{QStringLiteral("user.ini"), "password=new"}};
    QVERIFY(b.makeDevice(QStringLiteral("old")));

    int asked = 0;
    QObject::connect(&b.session, &CUpgradeSession::authenticationRequired, &b.modem, [&] {
        ++asked;
        if (newPasswordKnown) {
            // The password has to be set before retryStep(), or the repeated request would carry
            // the old one and be refused again.
            b.dev->setPassword(QStringLiteral("new"));
            b.session.retryStep();
        } else {
            b.session.failAuthentication();
        }
    });
    QVERIFY(b.run());
    // One question only: with the new password the retry passes, and giving up ends the run
    // without asking again.
    QCOMPARE(asked, 1);
    QCOMPARE(b.modem.configLoads, 1);
    if (newPasswordKnown) {
        QCOMPARE(b.error, CNeroviaDev::ErrorNone);
        // The retry enters the step anew, so "info" is listed twice.
        QVERIFY2(b.steps.join(QStringLiteral(", ")).endsWith(QLatin1String("info, info, done")),
            qPrintable(b.steps.join(QStringLiteral(", "))));
        QCOMPARE(b.session.diskBackup().state, CConfigBackup::StateRestored);
    } else {
        QCOMPARE(b.error, CNeroviaDev::ErrorAuthentication);
        QCOMPARE(S::stepName(b.failedStep), QStringLiteral("info"));
        // The wizard counts this as a finished upgrade: the new software runs.
        QVERIFY(S::runsOnNewSoftware(b.failedStep));
    }
}

// A backup that cannot be written keeps the device in its operational software.
void tst_UpgradeSession::unwritableBackupLeavesTheDeviceAlone()
{
    Bench b;
    b.modem.files = {{QStringLiteral("isp.def"), "isp"}};
    // The constructor of Bench has set a folder that can be written. It is replaced before the run
    // by one that cannot exist.
    QFile blocker(b.dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder below a plain file: no user, root included, can make it.
    b.session.setBackupRoot(blocker.fileName() + QStringLiteral("/backups"));
    QVERIFY(b.makeDevice());
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorConfigFile);
    // The backup is written on entry to this step, before the command to the device. So the step
    // that fails is the upgrade mode, and the reading of the files before it went well.
    QCOMPARE(S::stepName(b.failedStep), QStringLiteral("upgrade mode"));
    QVERIFY2(b.session.errorDetails().contains(QLatin1String("left as it is")),
        qPrintable(b.session.errorDetails()));
    // Three signs that the device was not touched: no upgrade command, still operational, and no
    // image received.
    QVERIFY(!b.modem.commands.contains(QStringLiteral("software upgrade")));
    QVERIFY(b.modem.operational);
    QCOMPARE(b.modem.imagesReceived, 0);
}

// Names a device may give its files, markup and control characters included: every file is
// saved and put back under its own name, none is lost on the way.
void tst_UpgradeSession::everyListedNameComesBack()
{
    Bench b;
    const QStringList names {QStringLiteral("user.ini"), QStringLiteral("R&D.ini"),
        QStringLiteral("a<b>.ini"), QStringLiteral("tab\tname.ini"),
        QStringLiteral("bell\x07.ini")};
    b.modem.listed = names;
    b.modem.files.insert(QStringLiteral("isp.def"), "isp");
    // Each file contains its own name, so two files that change places or overwrite each other
    // show up.
    for (const QString &name : names)
        b.modem.files.insert(name, "content of " + name.toUtf8());
    // A copy of what the device had at the start, for the comparison after the run has uploaded
    // its files.
    const QMap<QString, QByteArray> before = b.modem.files;
    QVERIFY(b.makeDevice());
    QVERIFY2(b.run(), qPrintable(b.steps.join(QStringLiteral(", "))));
    QVERIFY2(b.error == CNeroviaDev::ErrorNone, qPrintable(b.session.errorDetails()));

    QStringList listed;
    for (const auto &file : b.session.configFiles())
        listed.append(file.first);
    // Names and order are those of the device's list, with nothing escaped, dropped or sorted.
    QCOMPARE(listed, names);
    for (const QString &name : names)
        QVERIFY2(b.modem.uploaded.value(name) == before.value(name), qPrintable(name));
    const CConfigBackup disk = CConfigBackup::load(b.session.diskBackup().folder());
    QStringList saved;
    for (const CConfigBackup::File &f : disk.files) {
        saved.append(f.name);
        QCOMPARE(f.content, before.value(f.name));
    }
    // The one more is isp.def, which is saved without being listed.
    QCOMPARE(saved.size(), names.size() + 1);
}

// A file the device lists but cannot give is neither saved nor put back as an empty file.
void tst_UpgradeSession::listedFileTheDeviceCannotGive()
{
    Bench b;
    // The device lists gone.ini but has no content for it. The run goes on with the next file and
    // ends without an error.
    b.modem.listed = {QStringLiteral("gone.ini"), QStringLiteral("user.ini")};
    b.modem.files = {{QStringLiteral("isp.def"), "isp"}, {QStringLiteral("user.ini"), "user"}};
    QVERIFY(b.makeDevice());
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorNone);
    QVERIFY(!b.modem.uploaded.contains(QStringLiteral("gone.ini")));
    QCOMPARE(b.modem.uploaded.value(QStringLiteral("user.ini")), QByteArray("user"));
    // The session forgets the file as well, so the restore has one file to put back and not two.
    QCOMPARE(b.session.configFiles().size(), 1);
    const CConfigBackup disk = CConfigBackup::load(b.session.diskBackup().folder());
    QCOMPARE(disk.fileNames(), QStringLiteral("isp.def, user.ini"));
}

// The bootloader refuses the image and asks again: the run ends in the start-up step with the
// reason of now, not the ones the device gave before the transfer.
void tst_UpgradeSession::refusedImageIsTheDevicesReason()
{
    Bench b;
    // In its bootloader from the start, so the transfer is the first thing that can go wrong.
    b.modem.operational = false;
    b.modem.bootLoaderFlags = 0x04; // no operational software
    b.modem.rejectImage = true;
    QVERIFY(b.makeDevice());
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorStartup);
    QCOMPARE(S::stepName(b.failedStep), QStringLiteral("flashing and starting"));
    QVERIFY(!b.dev->isOperational());
    // The flags began as 4 and are 2 after the refusal: the second request replaces what the first
    // one told. The property for no operational software therefore has to be gone, and not stand
    // beside the new one.
    QCOMPARE(b.dev->property(QStringLiteral("_BOOTL_FLAGS")), QStringLiteral("2"));
    QVERIFY(b.dev->hasProperty(QStringLiteral("_BOOTL_INVALID_DOWNLOAD")));
    QVERIFY(!b.dev->hasProperty(QStringLiteral("_BOOTL_NO_OPER_SOFTWARE")));
    // Empty and not the image's version: the transfer took place, but the new software never
    // started.
    QVERIFY(b.session.installedBuild().isEmpty());
}

void tst_UpgradeSession::recoveryNeedsADeviceInItsBootloader()
{
    Bench b;
    // The fake device is operational unless told otherwise, which is the very state that a
    // recovery refuses.
    QVERIFY(b.makeDevice());
    QSignalSpy finished(&b.session, &CUpgradeSession::finished);
    QVERIFY(!b.session.startRecovery());
    QVERIFY(!b.session.isRunning());
    // A refused start is told by the return value alone. There is no finished signal, so a caller
    // must not wait for one.
    QVERIFY(finished.isEmpty());
    // The INFO from makeDevice() is not among the commands, so the list is empty unless the
    // recovery sent something.
    QVERIFY(b.modem.commands.isEmpty());
}

namespace {

// Kept outside the test because a Qt message handler is a plain function and cannot capture
// anything. The test points it to its own list for the time of the run.
QStringList *sessionWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Takes only warnings of the session's own category, and nothing while no list is set. Other
    // warnings would spoil the count of one that the test expects.
    if (sessionWarnings && type == QtWarningMsg
        && QLatin1String(context.category) == QLatin1String("nerovia.business.upgradesession"))
        sessionWarnings->append(message);
    // Passed on in any case, so the messages still reach the handler that was installed before.
    previousHandler(type, context, message);
}

} // namespace

void tst_UpgradeSession::failureTellsWhatFailed_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("heard");
    // The test switches on the bare numbers 0 to 4 and does not see these names, so the order here
    // has to match its cases.
    enum { SilentBootLoader, NoBootLoader, NotBack, BackInBootLoader, DeadOnRestore };
    QTest::newRow("the bootloader asks once and goes silent")
        << int(SilentBootLoader) << "upgrade mode" << int(CNeroviaDev::ErrorDiscoveryTimeout)
        << "The device's bootloader asked for an address once and did not ask again."
        << "its bootloader asked for an address, ";
    // The same step and error as in the row above: only the summary and what was last heard tell
    // the two failures apart.
    QTest::newRow("no bootloader asks")
        << int(NoBootLoader) << "upgrade mode" << int(CNeroviaDev::ErrorDiscoveryTimeout)
        << "The device did not start its bootloader: no request for an address came from it."
        << "no answer to the last request, ";
    QTest::newRow("the new software does not come")
        << int(NotBack) << "flashing and starting" << int(CNeroviaDev::ErrorDiscoveryTimeout)
        << "The device did not come back with its new system software after the transfer."
        << "the image was transferred, ";
    // Where the catalogue's text says it, there is nothing to add.
    QTest::newRow("the bootloader refuses the image")
        << int(BackInBootLoader) << "flashing and starting" << int(CNeroviaDev::ErrorStartup)
        << QString() << "its bootloader asked for an address (flags 0x02), ";
    // The summary is empty here as well, but the log line still has to name what was last heard.
    QTest::newRow("the device stops answering in the restore")
        << int(DeadOnRestore) << "restore isp.def" << int(CNeroviaDev::ErrorDeviceDied) << QString()
        << "no answer to the last request, ";
}

// A failed run says what failed, not what a catalogue text for another failure says, and the
// warning log gets the step, the device and what was last heard of it.
void tst_UpgradeSession::failureTellsWhatFailed()
{
    QFETCH(int, fault);
    QFETCH(QString, step);
    QFETCH(int, error);
    QFETCH(QString, summary);
    QFETCH(QString, heard);

    Bench b;
    b.modem.files = {{QStringLiteral("isp.def"), "isp"}};
    switch (fault) {
    case 0:
        b.modem.bootLoaderSilentAfterFirstRequest = true;
        break;
    case 2:
    case 4:
        // fault is captured by value and b by reference. Fault 2 strikes after the transfer, fault
        // 4 once the new software runs and the restore begins.
        QObject::connect(&b.session, &CUpgradeSession::stepEntered, &b.modem, [&b, fault](int s) {
            if (s == (fault == 2 ? S::StepStartup : S::StepRestoreIspDef))
                b.modem.vanish();
        });
        break;
    case 3:
        b.modem.rejectImage = true;
        break;
    default:
        break;
    }
    QVERIFY(b.makeDevice());
    // The device has answered INFO by now and goes silent as the upgrade mode begins, so its
    // bootloader never asks for an address.
    if (fault == 1) {
        QObject::connect(&b.session, &CUpgradeSession::stepEntered, &b.modem, [&b](int s) {
            if (s == S::StepStartUpgrade)
                b.modem.vanish();
        });
    }
    QStringList warnings;
    sessionWarnings = &warnings;
    previousHandler = qInstallMessageHandler(collectWarnings);
    const bool ended = b.run();
    // The old handler and the null pointer are put back before the first check. A failing QVERIFY
    // leaves the function at once, and a handler still in place would write into a list that no
    // longer exists.
    qInstallMessageHandler(previousHandler);
    sessionWarnings = nullptr;
    QVERIFY(ended);
    QCOMPARE(int(b.error), error);
    QCOMPARE(S::stepName(b.failedStep), step);
    QCOMPARE(b.session.failureSummary(), summary);
    // One failure gives one warning. More would repeat the same fault in the log, and none would
    // hide it.
    QCOMPARE(warnings.size(), 1);
    const QString line = warnings.first();
    QVERIFY2(line.startsWith(QStringLiteral("upgrade of NV0001 failed in step \"%1\": ").arg(step)),
        qPrintable(line));
    // An empty summary is left out, as every text contains it and the check would say nothing.
    if (!summary.isEmpty())
        QVERIFY2(line.contains(summary), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("last heard of the device: ") + heard), qPrintable(line));
    // The whole account stays on one line, so a log read line by line keeps the step, the device
    // and the reason together.
    QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
}

void tst_UpgradeSession::startNeedsADevice()
{
    S session;
    QSignalSpy finished(&session, &S::finished);
    // Neither a device nor an image is set. The start is refused by its return value, and the
    // session is as new afterwards: no current step, no signal, and the first run not used up.
    QVERIFY(!session.start());
    QVERIFY(!session.isRunning());
    QCOMPARE(session.currentStep(), S::StepNone);
    QVERIFY(session.isFirstRun());
    QVERIFY(finished.isEmpty());
}

void tst_UpgradeSession::stepDelay()
{
    S session;
    QCOMPARE(session.stepDelay(), S::StepDelayMs);
    QCOMPARE(S::StepDelayMs, 1000);
    session.setStepDelay(0);
    QCOMPARE(session.stepDelay(), 0);
    // A negative delay is taken as 0 and not refused.
    session.setStepDelay(-5);
    QCOMPARE(session.stepDelay(), 0);
    session.setStepDelay(250);
    QCOMPARE(session.stepDelay(), 250);
}

// A run searches for its device as often as its session says; without a say the device keeps
// its own interval.
void tst_UpgradeSession::searchIntervalGoesToTheDevice()
{
    Bench b;
    QVERIFY(b.makeDevice());
    // Read from the device after makeDevice(), so the test does not depend on what the interval
    // is.
    const int own = b.dev->searchInterval();
    // 0 stands for no say of the session's own, and the first run then leaves the device's
    // interval alone.
    QCOMPARE(b.session.searchInterval(), 0);
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorNone);
    QCOMPARE(b.dev->searchInterval(), own);
    // 7 more than the device's own interval is sure to differ from it, so the last comparison
    // cannot pass by chance.
    b.session.setSearchInterval(own + 7);
    QCOMPARE(b.session.searchInterval(), own + 7);
    QVERIFY(b.run());
    QCOMPARE(b.error, CNeroviaDev::ErrorNone);
    QCOMPARE(b.dev->searchInterval(), own + 7);
}

// As no display is needed, this runs with a QCoreApplication, which also gives the fake device and
// the waits the event loop they depend on.
QTEST_GUILESS_MAIN(tst_UpgradeSession)
#include "tst_upgradesession.moc"
