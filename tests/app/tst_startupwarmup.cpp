#include "startupwarmup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pthread.h>

class tst_StartupWarmUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void withoutARunningBusTheBusIsStartedBeforeAnyThread();
    void aRunningBusIsConnectedEarlyWithoutAFork();

private:
    QTemporaryDir runtime;
};

namespace {

// Set in the process that runs the running-bus case: the toolkit keeps its bus connection for
// the process, so each case needs a process of its own.
constexpr char RunningBusCase[] = "NEROVIA_TEST_RUNNING_BUS";

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Every fork of the process, and how many threads it had at that moment.
int forks = 0;
int threadsAtFirstFork = 0;

void beforeFork()
{
    if (forks++ == 0)
        threadsAtFirstFork = threadCount();
}

// The toolkit serves its bus connections on a thread of this name, started by the first
// request for a bus, whether or not a bus answers.
bool busThreadStarted()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QDBusConnection")
            return true;
    }
    return false;
}

// A display number that no X server here has: the bus library then forks its dbus-launch,
// which finds no display and ends.
QByteArray absentDisplay()
{
    for (int number = 9990; number < 10100; ++number) {
        const QString name = QString::number(number);
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + name)
            && !QFile::exists(QStringLiteral("/tmp/.X") + name + QStringLiteral("-lock")))
            return ':' + name.toLatin1();
    }
    return QByteArray();
}

void warmUp()
{
    CStartupWarmUp steps;
    steps.applicationReady();
    steps.finish();
}

} // namespace

void tst_StartupWarmUp::initTestCase()
{
    QVERIFY(runtime.isValid());
    QVERIFY(!busThreadStarted());
    QCOMPARE(pthread_atfork(beforeFork, nullptr, nullptr), 0);
    if (qEnvironmentVariableIsSet(RunningBusCase))
        return;
    const QByteArray display = absentDisplay();
    QVERIFY(!display.isEmpty());
    qputenv("DISPLAY", display);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
}

void tst_StartupWarmUp::withoutARunningBusTheBusIsStartedBeforeAnyThread()
{
    if (qEnvironmentVariableIsSet(RunningBusCase))
        QSKIP("the process of the running-bus case");
    // The main thread and whatever the toolkit runs already.
    const int before = threadCount();
    warmUp();
    QVERIFY2(forks > 0, "nobody asked the bus library for a bus");
    // The bus library's own thread is the only one more when it forks.
    QCOMPARE(threadsAtFirstFork, before + 1);
}

void tst_StartupWarmUp::aRunningBusIsConnectedEarlyWithoutAFork()
{
    if (!qEnvironmentVariableIsSet(RunningBusCase)) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(RunningBusCase), QStringLiteral("1"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("bus")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("aRunningBusIsConnectedEarlyWithoutAFork")});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            child.readAll().constData());
        return;
    }
    warmUp();
    QVERIFY2(busThreadStarted(), "the warm-up did not connect to the named bus");
    QCOMPARE(forks, 0);
}

QTEST_MAIN(tst_StartupWarmUp)
#include "tst_startupwarmup.moc"
