#include "startupwarmup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_StartupWarmUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // In this order: the toolkit keeps its bus connection for the process.
    void withoutARunningBusNoneIsStarted();
    void aRunningBusIsConnectedEarly();

private:
    QTemporaryDir runtime;
};

namespace {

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
    // No display for the bus library to start a bus for, whatever this test finds.
    qunsetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QVERIFY(!busThreadStarted());
}

void tst_StartupWarmUp::withoutARunningBusNoneIsStarted()
{
    warmUp();
    QVERIFY2(!busThreadStarted(), "the warm-up asked for a bus where none runs");
}

void tst_StartupWarmUp::aRunningBusIsConnectedEarly()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS",
        "unix:path=" + QFile::encodeName(runtime.filePath(QStringLiteral("bus"))));
    warmUp();
    QVERIFY2(busThreadStarted(), "the warm-up did not connect to the named bus");
}

QTEST_MAIN(tst_StartupWarmUp)
#include "tst_startupwarmup.moc"
