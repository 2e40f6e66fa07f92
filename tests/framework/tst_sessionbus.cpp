/*
 * Checks what CSessionBus::isRunning() concludes from the session bus address variable and from a
 * socket named "bus" in the runtime folder. Each data row builds its own temporary folder and sets
 * or clears both variables before asking. The variables belong to the whole test process, so
 * cleanup() clears them again after each row.
 */
#include "sessionbus.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

class tst_SessionBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void isRunning_data();
    void isRunning();
};

namespace {

// A bound socket is what a running bus leaves in the runtime folder.
bool bindSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The name must be shorter than sun_path: the zeroed byte after it then ends the string, as
    // memcpy copies no terminator.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // bind() creates the socket file, and close() does not remove it. Nothing listens on it, so
    // its presence is all the test offers.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

void tst_SessionBus::cleanup()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
}

void tst_SessionBus::isRunning_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("runtimeDir");
    QTest::addColumn<bool>("busSocket");
    QTest::addColumn<bool>("running");
    // The path does not exist, yet the answer is true: an address counts without being tried.
    QTest::newRow("address in the environment")
        << QByteArray("unix:path=/nonexistent/bus") << false << false << true;
    QTest::newRow("bus socket in the runtime folder") << QByteArray() << true << true << true;
    QTest::newRow("runtime folder without a bus") << QByteArray() << true << false << false;
    QTest::newRow("no runtime folder, no address") << QByteArray() << false << false << false;
}

void tst_SessionBus::isRunning()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, runtimeDir);
    QFETCH(bool, busSocket);
    QFETCH(bool, running);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (busSocket)
        QVERIFY(bindSocket(runtime.filePath(QStringLiteral("bus"))));
    // An empty column means the variable is absent, not set to an empty text.
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (runtimeDir)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    else
        qunsetenv("XDG_RUNTIME_DIR");

    QCOMPARE(CSessionBus::isRunning(), running);
}

QTEST_GUILESS_MAIN(tst_SessionBus)
#include "tst_sessionbus.moc"
