#include "upgradesession.h"

#include <QMetaEnum>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using S = CUpgradeSession;
Q_DECLARE_METATYPE(S::Facts)

// The order of the upgrade's steps, taken from the step table alone: no device, no network.
class tst_UpgradeSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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

private:
    // Walks the steps from the first to the end, by name. A step entered with nothing to do
    // carries "~" (done a moment later) or "!" (done at once).
    static QString walk(const S::Facts &facts);
};

QString tst_UpgradeSession::walk(const S::Facts &facts)
{
    QStringList out;
    S::Step step = S::firstStep(facts);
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

    const QString upgrade = QStringLiteral("upgrade mode, transfer, flashing and starting");
    const QString modernBackup = QStringLiteral(
        "backup isp.def, list languages, list configuration, backup configuration");
    const QString modernRestore = QStringLiteral(
        "restore isp.def, restore languages, restore configuration, load configuration, info");

    // The backup reads what the device has; the restore then has something to put back.
    S::Facts modern;
    modern.tpVersion = 12;
    modern.configFiles = 2;
    modern.languages = 1;
    modern.ispDef = true;
    QTest::newRow("operational modern device")
        << modern
        << QStringLiteral("detect, %1, %2, %3, done~").arg(modernBackup, upgrade, modernRestore);

    S::Facts later = modern;
    later.tpVersion = 20;
    QTest::newRow("protocol 2.0 counts as modern")
        << later
        << QStringLiteral("detect, %1, %2, %3, done~").arg(modernBackup, upgrade, modernRestore);

    S::Facts old;
    old.tpVersion = 11;
    old.userIni = true;
    old.ispDef = true;
    QTest::newRow("old device with user.ini")
        << old
        << QStringLiteral("detect, backup isp.def, backup user.ini, %1, restore isp.def, "
                          "restore user.ini, load configuration, info, done~")
               .arg(upgrade);

    S::Facts oldBare = old;
    oldBare.userIni = false;
    oldBare.ispDef = false;
    QTest::newRow("old device without user.ini or isp.def")
        << oldBare
        << QStringLiteral("detect, backup isp.def, backup user.ini, %1, restore isp.def!, "
                          "restore user.ini~, load configuration~, info, done~")
               .arg(upgrade);

    // A bootloader reports no protocol version: it counts as old, and nothing was saved.
    S::Facts bootLoader;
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
    noBackup.backup = false;
    QTest::newRow("no backup") << noBackup
                               << QStringLiteral("detect, %1, %2").arg(upgrade, nothingBack);

    S::Facts again = modern;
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
    emptyList.configFiles = 0;
    emptyList.languages = 0;
    QTest::newRow("modern device that lists nothing")
        << emptyList
        << QStringLiteral("detect, backup isp.def, list languages, list configuration, backup "
                          "configuration~, %1, restore isp.def, restore languages~, restore "
                          "configuration~, load configuration~, info, done~")
               .arg(upgrade);

    S::Facts restore = modern;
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
    backupAlone.firstRun = false;
    QTest::newRow("backup alone") << backupAlone
                                  << QStringLiteral("detect, %1, done~").arg(modernBackup);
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
    QCOMPARE(int(S::stepInfo(-1).step), int(S::StepNone));
    QCOMPARE(int(S::stepInfo(17).step), int(S::StepNone));
    QCOMPARE(S::stepName(S::StepNone), QString());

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
        names.insert(name);
        QVERIFY2(info.doneValue == -1 || info.doneValue > 0, steps.key(i));
        if (info.marksRowDone)
            rowsMarked.insert(info.row);
        // A step that sets its own bar sets a total of at least one tick.
        if (info.totalFrom == S::TotalFixed)
            QVERIFY2(info.total > 0, steps.key(i));
        // The bars of the bootloader part follow the device's own waits.
        QCOMPARE(info.phase == S::PhaseBootLoader,
            info.totalFrom == S::TotalBootLoaderWait || info.totalFrom == S::TotalTransfer
                || info.totalFrom == S::TotalStartup);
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
    QCOMPARE(S::stepInfo(S::StepLoadConfig).doneValue, 66);
    QVERIFY(S::stepInfo(S::StepGetInfo).pauseAfter);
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
    const S::Mode modes[] = {S::ModeUpgrade, S::ModeRestore, S::ModeBackup};
    for (const S::Mode mode : modes) {
        for (int mask = 0; mask < 32; ++mask) {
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
                QVERIFY2(!seen.contains(s), qPrintable(QStringLiteral("loop at %1").arg(s)));
                seen.insert(s);
                s = S::nextStep(s, facts);
            }
            QVERIFY(seen.contains(S::StepDone));
            QCOMPARE(S::firstStep(facts), S::StepDetect);
        }
    }
}

void tst_UpgradeSession::startNeedsADevice()
{
    S session;
    QSignalSpy finished(&session, &S::finished);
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
    session.setStepDelay(-5);
    QCOMPARE(session.stepDelay(), 0);
    session.setStepDelay(250);
    QCOMPARE(session.stepDelay(), 250);
}

QTEST_GUILESS_MAIN(tst_UpgradeSession)
#include "tst_upgradesession.moc"
