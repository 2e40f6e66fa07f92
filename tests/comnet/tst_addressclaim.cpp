// The record of addresses given to bootloaders that the processes of one user share: a claim
// is refused while any other claim of the address is held, by this process or another
// (flock(1) playing the other), and nothing is left once it ends, however its holder ends.

#include "addressclaim.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class tst_AddressClaim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aClaimIsHeldAgainstEveryOther();
    void anotherProcessesClaimIsRespected();
    void theRecordIsTheUsersAlone();

private:
    static int tryLock(const QString &record);

    QTemporaryDir m_runtime;
    const quint32 m_address = QHostAddress(QStringLiteral("10.66.0.7")).toIPv4Address();
};

void tst_AddressClaim::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // The runtime directory of this test alone, before the first claim reads it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

int tst_AddressClaim::tryLock(const QString &record)
{
    return QProcess::execute(QStringLiteral("flock"),
        {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("75"), record,
            QStringLiteral("true")});
}

void tst_AddressClaim::aClaimIsHeldAgainstEveryOther()
{
    const QString record = CAddressClaim::recordPath(m_address);
    QVERIFY(record.startsWith(m_runtime.path() + QLatin1Char('/')));
    {
        const CAddressClaim first(m_address);
        QVERIFY(first.isHeld());
        QVERIFY(QFileInfo::exists(record));
        const CAddressClaim second(m_address);
        QVERIFY(!second.isHeld());
        QCOMPARE(tryLock(record), 75);
        const CAddressClaim other(m_address + 1);
        QVERIFY(other.isHeld());
    }
    QVERIFY(!QFileInfo::exists(record));
    const CAddressClaim again(m_address);
    QVERIFY(again.isHeld());
}

// A claim held by another process refuses ours; that process killed, nothing of its claim
// stays in the way (the stale file of flock(1) included).
void tst_AddressClaim::anotherProcessesClaimIsRespected()
{
    const QString record = CAddressClaim::recordPath(m_address);
    QProcess other;
    // The shell becomes sleep(1) with the locked file still open: killing it ends the lock.
    other.start(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\" && flock 9 && exec sleep 120"),
            record});
    const auto endOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(5000);
    });
    QVERIFY(other.waitForStarted(5000));
    QVERIFY(NeroviaTest::waitFor([&] { return tryLock(record) == 75; }, 10000));
    QVERIFY(!CAddressClaim(m_address).isHeld());
    other.kill();
    QVERIFY(other.waitForFinished(5000));
    const CAddressClaim claim(m_address);
    QVERIFY(claim.isHeld());
    QCOMPARE(tryLock(record), 75);
}

void tst_AddressClaim::theRecordIsTheUsersAlone()
{
    const CAddressClaim claim(m_address);
    QVERIFY(claim.isHeld());
    const QString record = CAddressClaim::recordPath(m_address);
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(record).path()).constData(), &st), 0);
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(::stat(QFile::encodeName(record).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 077), 0);
}

QTEST_GUILESS_MAIN(tst_AddressClaim)
#include "tst_addressclaim.moc"
