#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

// A desktop without a session bus: the password store must not make D-Bus start a bus of its
// own (dbus-launch and a dbus-daemon that outlive the program). It remembers nothing and says
// so once. Runs the store in a child process on a display of its own (Xvfb), where D-Bus would
// otherwise auto-launch a bus for that display.
class tst_NoSessionBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void lookupStartsNoBus();

private:
    // Processes whose environment carries the marker: the peer's children, if any.
    QList<qint64> markedProcesses() const;

    QProcess xvfb;
    QString display;
    QTemporaryDir home;
    QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

void tst_NoSessionBus::initTestCase()
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QVERIFY2(!server.isEmpty(), "Xvfb is needed (package xvfb)");
    // -displayfd picks a free display and writes its number.
    xvfb.start(server,
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
            QStringLiteral("tcp")});
    QVERIFY(xvfb.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || xvfb.state() != QProcess::Running, 20000);
    display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    QVERIFY2(display.size() > 1, "Xvfb gave no display");
}

void tst_NoSessionBus::cleanupTestCase()
{
    // Whatever the peer left running was started by this test.
    for (qint64 pid : markedProcesses())
        ::kill(pid_t(pid), SIGTERM);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

QList<qint64> tst_NoSessionBus::markedProcesses() const
{
    QList<qint64> pids;
    const QByteArray needle = "NEROVIA_BUS_MARKER=" + marker.toLatin1();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(needle))
            pids.append(pid);
    }
    return pids;
}

void tst_NoSessionBus::lookupStartsNoBus()
{
    QVERIFY(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("NEROVIA_BUS_MARKER"), marker);
    QProcess peer;
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(SECRET_PEER_PATH), {});
    QVERIFY(peer.waitForFinished(60000));
    QCOMPARE(peer.exitCode(), 0);
    QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("not found"));
    const QString errors = QString::fromLocal8Bit(peer.readAllStandardError());
    QCOMPARE(errors.count(QStringLiteral("device passwords are not remembered")), 1);

    const QList<qint64> left = markedProcesses();
    QVERIFY2(left.isEmpty(),
        qPrintable(QStringLiteral("%1 process(es) of a bus started for the look-up still run")
                       .arg(left.size())));
    QVERIFY2(!QDir(home.filePath(QStringLiteral(".dbus/session-bus"))).exists(),
        "a session bus was started for the display");
}

QTEST_GUILESS_MAIN(tst_NoSessionBus)

#include "tst_nosessionbus.moc"
