/*
 * Compares the order of steps that CUpgradeSession's static entry() and nextStep() give for a set
 * of Facts with strings written out by hand. A data row holds the facts and the expected string,
 * and walk() turns the facts into the actual one. Further tests read the step table column by
 * column and start from each step under many combinations of facts to show that the sequence ends.
 * The last two use a session object that was given no device, for the refused start and the delay
 * setting.
 */
#include "upgradesession.h"

#include <QSignalSpy>
#include <QTest>

using S = CUpgradeSession;
// QtTest keeps data columns as QVariant, so Facts needs a metatype before addColumn and QFETCH can
// use it. The macro has to stand outside the class, at namespace scope.
Q_DECLARE_METATYPE(S::Facts)

// The order of the upgrade's steps, taken from the step table alone: no device, no network.
class tst_UpgradeSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepOrder_data();
    void stepOrder();
    void stepTable();
    void everyStepEndsTheRun_data();
    void everyStepEndsTheRun();
    void startNeedsADevice();
    void stepDelay();

private:
    // Walks the steps from StepDetect to the end. A step entered with nothing to do carries
    // "~" (done a moment later) or "!" (done at once).
    static QString walk(const S::Facts &facts);
};

QString tst_UpgradeSession::walk(const S::Facts &facts)
{
    QStringList out;
    S::Step step = S::StepDetect;
    // Without the bound of 40 a cycle in nextStep() would hang the test; with it the walk stops
    // and the string comparison fails.
    while (step != S::StepNone && out.size() < 40) {
        QString text = QString::number(step);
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
        // The mark does not change the route: a skipped step is still left through nextStep() with
        // the same facts.
        step = S::nextStep(step, facts);
    }
    return out.join(QLatin1Char(','));
}

void tst_UpgradeSession::stepOrder_data()
{
    QTest::addColumn<S::Facts>("facts");
    QTest::addColumn<QString>("steps");

    // The backup reads what the device has; the restore then has something to put back.
    S::Facts modern;
    // Version 12 takes 4,2,3 for the backup and 14,11 for the restore, where version 11 takes 5
    // and 12.
    modern.tpVersion = 12;
    modern.configFiles = 2;
    modern.languages = 1;
    modern.ispDef = true;
    QTest::newRow("operational modern device")
        << modern << QStringLiteral("1,6,4,2,3,7,8,9,13,14,11,15,10,16~");

    S::Facts later = modern;
    later.tpVersion = 20;
    QTest::newRow("protocol 2.0 counts as modern")
        << later << QStringLiteral("1,6,4,2,3,7,8,9,13,14,11,15,10,16~");

    S::Facts old;
    old.tpVersion = 11;
    old.userIni = true;
    old.ispDef = true;
    QTest::newRow("old device with user.ini")
        << old << QStringLiteral("1,6,5,7,8,9,13,12,15,10,16~");

    // The route equals the row above. What changes is the marks: 13 has no isp.def to send, and 12
    // and 15 have no user.ini to act on.
    S::Facts oldBare = old;
    oldBare.userIni = false;
    oldBare.ispDef = false;
    QTest::newRow("old device without user.ini or isp.def")
        << oldBare << QStringLiteral("1,6,5,7,8,9,13!,12~,15~,10,16~");

    // A bootloader reports no protocol version: it counts as old, and nothing was saved.
    S::Facts bootLoader;
    bootLoader.operational = false;
    bootLoader.tpVersion = 0;
    QTest::newRow("bootloader device")
        << bootLoader << QStringLiteral("1,7,8,9,13!,12~,15~,10,16~");

    // Everything but backup keeps its default, so the expected 14~,11~ also shows that a default
    // Facts counts as modern.
    S::Facts noBackup;
    noBackup.backup = false;
    QTest::newRow("no backup") << noBackup << QStringLiteral("1,7,8,9,13!,14~,11~,15~,10,16~");

    // firstRun alone takes out 6 and the backup steps, which gives the same string as the row
    // without a backup.
    S::Facts again = modern;
    again.firstRun = false;
    again.configFiles = 0;
    again.languages = 0;
    again.ispDef = false;
    QTest::newRow("second run on the same page")
        << again << QStringLiteral("1,7,8,9,13!,14~,11~,15~,10,16~");

    S::Facts noIspDef = modern;
    noIspDef.ispDef = false;
    QTest::newRow("missing isp.def")
        << noIspDef << QStringLiteral("1,6,4,2,3,7,8,9,13!,14,11,15,10,16~");

    // Steps 4 and 2 still run with both counts at 0. Step 15 is skipped although 13 ran, so it
    // does not depend on isp.def.
    S::Facts emptyList = modern;
    emptyList.configFiles = 0;
    emptyList.languages = 0;
    QTest::newRow("modern device that lists nothing")
        << emptyList << QStringLiteral("1,6,4,2,3~,7,8,9,13,14~,11~,15~,10,16~");

    // restoreOnly goes from 1 straight to 13, past the backup and past 7, 8 and 9.
    S::Facts restore = modern;
    restore.restoreOnly = true;
    QTest::newRow("restore of a saved configuration")
        << restore << QStringLiteral("1,13,14,11,15,10,16~");

    S::Facts restoreOld = old;
    restoreOld.restoreOnly = true;
    QTest::newRow("restore on an old device") << restoreOld << QStringLiteral("1,13,12,15,10,16~");

    // firstRun is false here, yet 6,4,2,3 still run: backupOnly outweighs it.
    S::Facts backupAlone = modern;
    backupAlone.backupOnly = true;
    backupAlone.firstRun = false;
    QTest::newRow("backup alone") << backupAlone << QStringLiteral("1,6,4,2,3,16~");
    S::Facts backupOld = old;
    backupOld.backupOnly = true;
    QTest::newRow("backup alone, old device") << backupOld << QStringLiteral("1,6,5,16~");
}

void tst_UpgradeSession::stepOrder()
{
    QFETCH(S::Facts, facts);
    QFETCH(QString, steps);
    QCOMPARE(walk(facts), steps);
}

void tst_UpgradeSession::stepTable()
{
    // Each row describes its own step, and the rows of the task list are the page's six.
    for (int step = S::StepNone; step <= S::StepDone; ++step)
        QCOMPARE(int(S::stepInfo(step).step), step);
    // Step numbers outside the table, below 0 or above 16, get the StepNone row instead of reading
    // past the array.
    QCOMPARE(int(S::stepInfo(-1).step), int(S::StepNone));
    QCOMPARE(int(S::stepInfo(17).step), int(S::StepNone));

    // Joining a column into one string lets a failure show the whole column. In rows the nth entry
    // belongs to step n: step 7 has row 2, and step 16 has -1, no row.
    QStringList rows;
    QStringList rowsDone;
    QStringList totals;
    QStringList doneValues;
    for (int step = S::StepDetect; step <= S::StepDone; ++step) {
        const S::StepInfo &info = S::stepInfo(step);
        rows.append(QString::number(info.row));
        if (info.marksRowDone)
            rowsDone.append(QString::number(step));
        // Steps that keep the earlier total add nothing to the list, so a step missing from the
        // expected string is one with TotalKept.
        if (info.totalFrom == S::TotalFixed)
            totals.append(QStringLiteral("%1:%2").arg(step).arg(info.total));
        else if (info.totalFrom != S::TotalKept)
            totals.append(QStringLiteral("%1:device").arg(step));
        if (info.doneValue >= 0)
            doneValues.append(QStringLiteral("%1:%2").arg(step).arg(info.doneValue));
    }
    QCOMPARE(rows.join(QLatin1Char(',')), QStringLiteral("0,1,1,1,1,1,2,3,4,5,5,5,5,5,5,-1"));
    QCOMPARE(rowsDone.join(QLatin1Char(',')), QStringLiteral("1,3,5,6,7,8,9,10"));
    QCOMPARE(totals.join(QLatin1Char(',')),
        QStringLiteral("1:20,6:20,7:device,8:device,9:device,13:80"));
    QCOMPARE(doneValues.join(QLatin1Char(',')),
        QStringLiteral("2:10,4:10,6:5,11:53,12:39,13:13,14:26,15:66"));
    // The pause after INFO and the one before the end.
    QVERIFY(S::stepInfo(S::StepGetInfo).pauseAfter);
    QCOMPARE(S::entry(S::StepDone, S::Facts()), S::EntrySkip);
}

void tst_UpgradeSession::everyStepEndsTheRun_data()
{
    QTest::addColumn<int>("step");
    for (int step = S::StepDetect; step <= S::StepDone; ++step)
        QTest::addRow("%d", step) << step;
}

void tst_UpgradeSession::everyStepEndsTheRun()
{
    // Whatever the facts, every step leads to the end and none comes back to itself.
    QFETCH(int, step);
    // Seven bits give 128 combinations. Mask 21 (16 + 4 + 1), for instance, is an operational
    // device with a backup and version 12, the other flags false. Versions 12 and 11 lie on either
    // side of the modern limit.
    for (int mask = 0; mask < 128; ++mask) {
        S::Facts facts;
        facts.operational = mask & 1;
        facts.firstRun = mask & 2;
        facts.backup = mask & 4;
        facts.restoreOnly = mask & 8;
        facts.tpVersion = mask & 16 ? 12 : 11;
        facts.ispDef = mask & 32;
        facts.backupOnly = mask & 64;
        QSet<int> seen;
        // Starting at the given step also covers steps that these facts would not reach from
        // StepDetect.
        S::Step s = S::Step(step);
        while (s != S::StepNone) {
            QVERIFY2(!seen.contains(s), qPrintable(QStringLiteral("loop at %1").arg(s)));
            seen.insert(s);
            s = S::nextStep(s, facts);
        }
        // Reaching StepNone is not enough: the run has to pass through StepDone first.
        QVERIFY(seen.contains(S::StepDone));
    }
}

void tst_UpgradeSession::startNeedsADevice()
{
    S session;
    QSignalSpy finished(&session, &S::finished);
    QVERIFY(!session.start());
    QVERIFY(!session.isRunning());
    QCOMPARE(session.currentStep(), S::StepNone);
    // A refused start does not use up the first run, and finished() stays silent, so the caller
    // learns of it from the return value.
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
    // Negative delays are clamped to 0.
    session.setStepDelay(-5);
    QCOMPARE(session.stepDelay(), 0);
    session.setStepDelay(250);
    QCOMPARE(session.stepDelay(), 250);
}

QTEST_GUILESS_MAIN(tst_UpgradeSession)
#include "tst_upgradesession.moc"
