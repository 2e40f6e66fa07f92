/*
 * These tests check that a temporary IPv4 address is given to a port, renewed, and taken back
 * without a trace, and that unsuitable ports are refused untouched. Each test builds two
 * namespaces joined by cables, snapshots the host's addresses and routes, acts, and compares the
 * snapshot again. The lease is taken either in this process or in a child that runs as nobody and
 * goes through the installed helper. That child is this same program started with "--hold", which
 * reports on standard output and obeys words on standard input. The host namespace must be entered
 * before the first lease is requested.
 */
#include "addresslease.h"
#include "netnslab.h"
#include "privilegedhelper.h"
#include "sockethelper.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

// A device on a cable straight into a host port that has no IPv4 address:
//
//   host h0 (no address)       -- d0 dev
//   host h1 10.246.0.1/24      -- d1 dev
//   host h2 (down)             -- d2 dev
//   host h3 (no carrier)       -- d3 dev (down)
//   host h4 (port of bridge hb0) -- d4 dev
//
// The lease is given by this process (root) or, for nobody in the group nerovia, by the
// installed socket helper.

namespace {

// The two namespaces of one test and the commands that inspect them. Queries name the host
// namespace explicitly, while a lease made by this process relies on make() having entered it.
struct Lab
{
    NeroviaTest::NetnsLab lab;
    QString host, dev;

    // Stops at the first step that fails, so that the lab's last error belongs to that step. Link
    // state settles some time after the commands return, hence the waits for carrier near the end:
    // without them a test could find h0 still without link, or h3 still with one. Entering the
    // host comes last, once everything is in place.
    bool make()
    {
        host = lab.addNamespace(QStringLiteral("host"));
        dev = lab.addNamespace(QStringLiteral("dev"));
        return !host.isEmpty() && !dev.isEmpty()
            && lab.addVeth(host, QStringLiteral("h0"), dev, QStringLiteral("d0"))
            && lab.addVeth(host, QStringLiteral("h1"), dev, QStringLiteral("d1"))
            && lab.addAddress(host, QStringLiteral("h1"), QStringLiteral("10.246.0.1/24"))
            && lab.addVeth(host, QStringLiteral("h2"), dev, QStringLiteral("d2"))
            && lab.ip(host, {"link", "set", "h2", "down"})
            && lab.addVeth(host, QStringLiteral("h3"), dev, QStringLiteral("d3"))
            && lab.ip(dev, {"link", "set", "d3", "down"})
            && lab.addVeth(host, QStringLiteral("h4"), dev, QStringLiteral("d4"))
            && lab.addBridge(host, QStringLiteral("hb0"))
            && lab.ip(host, {"link", "set", "h4", "master", "hb0"})
            && carrierIs(QStringLiteral("h4"), true) && carrierIs(QStringLiteral("h0"), true)
            && carrierIs(QStringLiteral("h3"), false) && lab.enter(host);
    }

    // Polls the flags that ip prints for the port. NO-CARRIER is shown for a port that is up but
    // has no link, which is why h3 itself stays up and only its peer d3 is set down.
    bool carrierIs(const QString &port, bool on)
    {
        return NeroviaTest::waitFor(
            [&] {
                QString out;
                lab.ip(host, {"-o", "link", "show", port}, &out);
                return out.contains(on ? QStringLiteral("LOWER_UP") : QStringLiteral("NO-CARRIER"));
            },
            10000);
    }

    // What the host's IPv4 configuration is: every address and every route of every table.
    // (ip complains on standard error about a veth peer whose namespace another test is just
    // deleting; that is no part of this host's state.)
    QString ipv4State()
    {
        QString addresses, routes;
        lab.ip(host, {"-4", "-o", "addr", "show"}, &addresses);
        lab.ip(host, {"-4", "route", "show", "table", "all"}, &routes);
        // The "--" line keeps the two lists apart, so that text from one cannot pass for text of
        // the other when two snapshots are compared.
        QStringList lines = (addresses + QStringLiteral("--\n") + routes).split(QLatin1Char('\n'));
        lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("Error: ")); });
        return lines.join(QLatin1Char('\n'));
    }

    // Empty when the port has no IPv4 address; otherwise the line carries the scope and the
    // remaining lifetime too.
    QString addressesOf(const QString &port)
    {
        QString out;
        lab.ip(host, {"-4", "-o", "addr", "show", "dev", port}, &out);
        return out.trimmed();
    }
};

// Returns the text after "FIELD:", trimmed, from the process's status file. The result is empty
// when the process is gone or has no such field, so comparing with an expected value then fails.
// "Uid" has several values separated by tabs, of which the caller picks one.
QString statusField(qint64 pid, const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The colon is part of the match, so that a field whose name merely begins the same is not
        // taken.
        if (line.startsWith(field + ':'))
            return QString::fromLatin1(line.mid(field.size() + 1).trimmed());
    }
    return QString();
}

// The helper processes below this one (the holder's helper is the child of the child).
QList<qint64> helpersOf(qint64 parent)
{
    QList<qint64> out;
    QProcess ps;
    ps.start(QStringLiteral("ps"),
        {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,comm=")});
    ps.waitForFinished(5000);
    // All parents are collected before any chain is followed, because ps may list a process ahead
    // of its ancestors.
    QHash<qint64, qint64> parents;
    QList<QPair<qint64, QByteArray>> all;
    for (const QByteArray &line : ps.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 3)
            continue;
        parents.insert(f.at(0).toLongLong(), f.at(1).toLongLong());
        all.append({f.at(0).toLongLong(), f.at(2)});
    }
    for (const auto &p : all) {
        // Linux keeps only 15 characters of a process name, so the name is matched by its
        // beginning.
        if (!p.second.startsWith("nerovia-socket"))
            continue;
        // Climbs from the process's parent towards the root of the tree. With a chain 300, 200,
        // 100 and parent 100, process 300 is found at the second step. An unknown id yields 0,
        // which ends the climb just as process 1 does.
        for (qint64 up = parents.value(p.first); up > 1; up = parents.value(up)) {
            if (up == parent) {
                out.append(p.first);
                break;
            }
        }
    }
    return out;
}

} // namespace

// Every test, and every row of a table, gets its own lab from init() and loses it in cleanup(), so
// no address or route carries over. Tests that need the installed helper get it through
// startHolder().
class tst_CAddressLease : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void givenAndTakenBack();
    void deviceReachesTheAddress();
    void refusedLeavesThePortAlone_data();
    void refusedLeavesThePortAlone();
    void secondRequestForThePortIsRefused();
    void coveredNetworksAreSkipped();
    void removedBySomebodyElseIsLost();
    void memberThroughTheHelper();
    void holderKilledTakesTheAddressAlong_data();
    void holderKilledTakesTheAddressAlong();
    void helperHoldsOnlyWhatItNeeds();
    void helperRefusesLikeThisProcess_data();
    void helperRefusesLikeThisProcess();
    void outsideTheGroupIsRefused();

private:
    /// A child that holds a lease of port as nobody: its first line says what it got.
    QProcess *startHolder(const QString &port, bool member);
    // The next line the child printed, trimmed; empty on timeout.
    QString readLine(QProcess *p, int timeoutMs = 10000);

    std::unique_ptr<Lab> m_lab;
    // Stays null until the first startHolder() of a test, since installing is needed only there.
    std::unique_ptr<NeroviaTest::PrivilegedHelper> m_helper;
    // Path of the copy of this program inside the helper's prefix; set together with m_helper and
    // of no use once that is gone.
    QString m_self;
    // Owned here: cleanup() kills and deletes them, so tests must not.
    QList<QProcess *> m_holders;
};

void tst_CAddressLease::initTestCase()
{
    // A skip or a failure at this point keeps all the other tests from running.
    NEROVIA_REQUIRE_ROOT();
}

void tst_CAddressLease::init()
{
    m_lab = std::make_unique<Lab>();
    QVERIFY2(m_lab->make(), qPrintable(m_lab->lab.lastError()));
}

// Runs after failed tests as well. The holders go first, because they run inside the host
// namespace and from files in the helper's prefix, both of which are removed after them.
void tst_CAddressLease::cleanup()
{
    for (QProcess *p : std::as_const(m_holders)) {
        p->kill();
        p->waitForFinished(5000);
        delete p;
    }
    m_holders.clear();
    m_lab.reset();
    m_helper.reset();
}

void tst_CAddressLease::givenAndTakenBack()
{
    // Taken before the lease exists; the test ends by demanding exactly this text again, after
    // release() and after destruction.
    const QString before = m_lab->ipv4State();
    {
        CAddressLease lease;
        QVERIFY2(lease.acquire(QStringLiteral("h0")), qPrintable(lease.errorString()));
        QCOMPARE(lease.holder(), CAddressLease::ThisProcess);
        QCOMPARE(lease.address().toString(true), QStringLiteral("10.213.0.1/24"));
        const QString given = m_lab->addressesOf(QStringLiteral("h0"));
        // Link scope, a lifetime, and the one route of its network on that port.
        QVERIFY2(
            given.contains("inet 10.213.0.1/24 brd 10.213.0.255 scope link"), qPrintable(given));
        // The kernel counts the lifetime down in seconds, so a reading taken a moment after the
        // start may already say 9.
        QVERIFY2(given.contains("valid_lft 10sec") || given.contains("valid_lft 9sec"),
            qPrintable(given));
        QString routes;
        m_lab->lab.ip(m_lab->host, {"-4", "route", "show", "table", "main"}, &routes);
        QVERIFY2(routes.contains("10.213.0.0/24 dev h0 proto kernel scope link src 10.213.0.1"),
            qPrintable(routes));
        // The port leads to one device only, so the lease must not draw the host's other traffic
        // to it.
        QVERIFY(!routes.contains("default"));
        // Renewed while held: its lifetime runs down and is set back.
        bool ranDown = false;
        // Passes only after seeing the lifetime at 8 or less and later at 9 or more, which a
        // lifetime that merely runs down cannot do. The number is cut out of the text: in
        // "valid_lft 8sec" the first 10 characters are skipped and the rest up to "sec" gives 8.
        // The limit of 15 seconds is longer than the lifetime of 10, so an address that is not
        // renewed fails the test.
        QVERIFY2(NeroviaTest::waitFor(
                     [&] {
                         const QString now = m_lab->addressesOf(QStringLiteral("h0"));
                         const int at = now.indexOf(QStringLiteral("valid_lft "));
                         const int left
                             = now.mid(at + 10).section(QLatin1String("sec"), 0, 0).toInt();
                         ranDown = ranDown || (at >= 0 && left <= 8);
                         return ranDown && left >= 9;
                     },
                     15000),
            qPrintable(m_lab->ipv4State()));
        lease.release();
        QVERIFY(!lease.isHeld());
        QCOMPARE(m_lab->ipv4State(), before);
        // The same object can be used again after a release. It is left held on purpose, so that
        // the end of the block tests the destructor.
        QVERIFY(lease.acquire(QStringLiteral("h0")));
    }
    // Destroyed while held: gone as well.
    QCOMPARE(m_lab->ipv4State(), before);
}

void tst_CAddressLease::deviceReachesTheAddress()
{
    CAddressLease lease;
    QVERIFY2(lease.acquire(QStringLiteral("h0")), qPrintable(lease.errorString()));
    // The device takes .2 in the leased /24, so both ends reach each other directly and the ping
    // needs no gateway.
    QVERIFY(
        m_lab->lab.addAddress(m_lab->dev, QStringLiteral("d0"), QStringLiteral("10.213.0.2/24")));
    QString out;
    QVERIFY2(
        m_lab->lab.run(m_lab->dev, {"ping", "-c1", "-W2", "10.213.0.1"}, &out), qPrintable(out));
}

// The refusals of a port that reaches the helper; names that are no interface name are refused
// before, by this process.
static void addPortRefusals()
{
    // Shared by the test in this process and the one through the helper, so that both must give
    // the same error for the same port. The column "says" is a piece of the message, not the whole
    // of it.
    QTest::addColumn<QString>("port");
    QTest::addColumn<CAddressLease::Error>("error");
    QTest::addColumn<QString>("says");
    QTest::newRow("port with an address")
        << "h1" << CAddressLease::PortHasAddress << "has an IPv4 address already";
    // Set down on the host's own side, unlike h3, which is up but has no link because its peer is
    // down. The two cases have different errors.
    QTest::newRow("port that is down") << "h2" << CAddressLease::PortDown << "is down";
    QTest::newRow("port without carrier") << "h3" << CAddressLease::NoCarrier << "no link";
    QTest::newRow("port of a bridge")
        << "h4" << CAddressLease::PortInBridge << "belongs to a bridge or a bond";
    // d0 exists, but only in the device's namespace, so a lookup in the host's must miss it.
    QTest::newRow("port of another namespace")
        << "d0" << CAddressLease::NoSuchPort << "there is no port d0";
    QTest::newRow("loopback") << "lo" << CAddressLease::NotEthernet << "not an Ethernet port";
}

void tst_CAddressLease::refusedLeavesThePortAlone_data()
{
    addPortRefusals();
    QTest::newRow("no name") << "" << CAddressLease::NoSuchPort << "there is no port";
    QTest::newRow("a path") << "../h0" << CAddressLease::NoSuchPort << "there is no port";
}

void tst_CAddressLease::refusedLeavesThePortAlone()
{
    QFETCH(QString, port);
    QFETCH(CAddressLease::Error, error);
    QFETCH(QString, says);
    const QString before = m_lab->ipv4State();
    CAddressLease lease;
    QVERIFY(!lease.acquire(port));
    QCOMPARE(lease.error(), error);
    QVERIFY2(lease.errorString().contains(says), qPrintable(lease.errorString()));
    QVERIFY(!lease.isHeld());
    // An address that was never given prints as an empty string, so nothing of the attempt remains
    // readable in the object.
    QCOMPARE(lease.address().toString(true), QString());
    QCOMPARE(m_lab->ipv4State(), before);
}

// Both leases belong to this process, so a port counts as taken even between two objects of one
// program; the message speaks of another program all the same.
void tst_CAddressLease::secondRequestForThePortIsRefused()
{
    CAddressLease first;
    QVERIFY(first.acquire(QStringLiteral("h0")));
    const QString held = m_lab->ipv4State();
    CAddressLease second;
    QVERIFY(!second.acquire(QStringLiteral("h0")));
    QCOMPARE(second.error(), CAddressLease::PortBusy);
    QVERIFY2(second.errorString().contains("another program holds a temporary address on port h0"),
        qPrintable(second.errorString()));
    QCOMPARE(m_lab->ipv4State(), held);
    // The refused one takes nothing away when it goes.
    second.release();
    QCOMPARE(m_lab->ipv4State(), held);
    // Checked last, so that it also covers the release of the refused lease.
    QVERIFY(first.isHeld());
}

void tst_CAddressLease::coveredNetworksAreSkipped()
{
    // A VPN that routes all of 10.0.0.0/8, another port on the first 172.16 candidate.
    QVERIFY(m_lab->lab.ip(m_lab->host, {"route", "add", "10.0.0.0/8", "dev", "h1"}));
    QVERIFY(m_lab->lab.addAddress(
        m_lab->host, QStringLiteral("h1"), QStringLiteral("172.16.213.9/24")));
    // Taken after the extra route and address are in place, because those must survive the lease
    // too.
    const QString before = m_lab->ipv4State();
    CAddressLease lease;
    QVERIFY2(lease.acquire(QStringLiteral("h0")), qPrintable(lease.errorString()));
    QCOMPARE(lease.address().toString(true), QStringLiteral("172.16.214.1/24"));
    lease.release();
    QCOMPARE(m_lab->ipv4State(), before);
    // Nothing left: refused, and nothing changed.
    QVERIFY(m_lab->lab.ip(m_lab->host, {"route", "add", "172.16.0.0/12", "dev", "h1"}));
    QVERIFY(m_lab->lab.ip(m_lab->host, {"route", "add", "192.168.0.0/16", "dev", "h1"}));
    const QString full = m_lab->ipv4State();
    QVERIFY(!lease.acquire(QStringLiteral("h0")));
    QCOMPARE(lease.error(), CAddressLease::NoFreeNetwork);
    QCOMPARE(m_lab->ipv4State(), full);
}

void tst_CAddressLease::removedBySomebodyElseIsLost()
{
    const QString before = m_lab->ipv4State();
    CAddressLease lease;
    // Watching starts before the lease is acquired, so that no signal can slip by.
    QSignalSpy lost(&lease, &CAddressLease::lost);
    QVERIFY(lease.acquire(QStringLiteral("h0")));
    QVERIFY(m_lab->lab.ip(m_lab->host, {"addr", "del", "10.213.0.1/24", "dev", "h0"}));
    // The loss is reported through the event loop, which this wait runs.
    QVERIFY(lost.wait(5000));
    QVERIFY2(lost.at(0).at(0).toString().contains("was removed from h0"),
        qPrintable(lost.at(0).at(0).toString()));
    QVERIFY(!lease.isHeld());
    // Not put back, and the renewal does not make it anew.
    QTest::qWait(3500);
    QCOMPARE(m_lab->ipv4State(), before);
    // The loss is reported once, not again each time a renewal would have been due.
    QCOMPARE(lost.count(), 1);
}

// Starts this program as nobody in the host namespace, as a member of the group nerovia or not.
// The first call in a test installs the helper; if that fails, the reason is logged and null is
// returned, so callers check the pointer. The child may not be running yet on return: readLine()
// does the waiting.
QProcess *tst_CAddressLease::startHolder(const QString &port, bool member)
{
    if (!m_helper) {
        m_helper = std::make_unique<NeroviaTest::PrivilegedHelper>();
        if (!m_helper->install(NEROVIA_SOCKET_HELPER_BUILT, NEROVIA_SETUP_PRIVILEGES)) {
            qWarning() << m_helper->lastError();
            return nullptr;
        }
        // The child runs from a copy in the prefix, because nobody may have no access to the
        // directory this program was built in.
        m_self = m_helper->addProgram(QCoreApplication::applicationFilePath());
    }
    const QStringList command = m_helper->asNobody(m_lab->host, member, {m_self, "--hold", port});
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Names the installed copy to the child, so that it does not depend on a helper elsewhere on
    // the system.
    env.insert("NEROVIA_SOCKET_HELPER", m_helper->helperPath());
    p->setProcessEnvironment(env);
    p->start(command.first(), command.mid(1));
    m_holders.append(p);
    return p;
}

QString tst_CAddressLease::readLine(QProcess *p, int timeoutMs)
{
    // Also ends when the child has exited, so that a crash does not cost the whole timeout. Output
    // that arrived before the exit can still be read afterwards.
    if (!NeroviaTest::waitFor(
            [&] { return p->canReadLine() || p->state() == QProcess::NotRunning; }, timeoutMs))
        return QString();
    return QString::fromLocal8Bit(p->readLine()).trimmed();
}

void tst_CAddressLease::memberThroughTheHelper()
{
    const QString before = m_lab->ipv4State();
    QProcess *holder = startHolder(QStringLiteral("h0"), true);
    QVERIFY(holder);
    const QString got = readLine(holder);
    // "SocketHelper" shows that the address came through the helper; a lease given by root in this
    // process reports ThisProcess.
    QVERIFY2(
        got == "held 10.213.0.1/24 SocketHelper", qPrintable(got + holder->readAllStandardError()));
    QVERIFY(m_lab->addressesOf(QStringLiteral("h0"))
                .contains("10.213.0.1/24 brd 10.213.0.255 scope link"));
    holder->write("release\n");
    // The child prints this after release() has returned, so the host's state can be compared at
    // once, without polling.
    QCOMPARE(readLine(holder), QStringLiteral("released"));
    QCOMPARE(m_lab->ipv4State(), before);
    // The end of input ends the child's reading loop, and it returns 0.
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(5000));
    QCOMPARE(holder->exitCode(), 0);
}

void tst_CAddressLease::holderKilledTakesTheAddressAlong_data()
{
    QTest::addColumn<bool>("kill");
    QTest::newRow("SIGKILL") << true;
    QTest::newRow("exit without releasing") << false;
}

// In both rows no destructor of the lease runs in the child, so the helper alone has to notice
// that its holder is gone and remove the address.
void tst_CAddressLease::holderKilledTakesTheAddressAlong()
{
    QFETCH(bool, kill);
    const QString before = m_lab->ipv4State();
    QProcess *holder = startHolder(QStringLiteral("h0"), true);
    QVERIFY(holder);
    QCOMPARE(readLine(holder), QStringLiteral("held 10.213.0.1/24 SocketHelper"));
    QElapsedTimer clock;
    clock.start();
    if (kill) {
        // The leading colons are needed: the local variable kill hides the function of that name.
        QCOMPARE(::kill(pid_t(holder->processId()), SIGKILL), 0);
    } else {
        holder->write("exit\n");
    }
    QVERIFY(holder->waitForFinished(5000));
    // Restarted once the holder is gone, so that only the helper's reaction is timed. The wait
    // below allows 5 seconds, but the check after it demands less than one. An address left to run
    // out its fresh lifetime of 10 seconds would fail.
    clock.restart();
    QVERIFY2(NeroviaTest::waitFor([&] { return m_lab->ipv4State() == before; }, 5000),
        qPrintable(m_lab->ipv4State()));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// Looks at the helper in two states: holding an address for a child, and started by this process
// but not yet given a request.
void tst_CAddressLease::helperHoldsOnlyWhatItNeeds()
{
    QProcess *holder = startHolder(QStringLiteral("h0"), true);
    QVERIFY(holder);
    QCOMPARE(readLine(holder), QStringLiteral("held 10.213.0.1/24 SocketHelper"));
    const QList<qint64> helpers = helpersOf(holder->processId());
    // More than one would mean that a single lease keeps several helpers alive; none would leave
    // nothing to inspect.
    QCOMPARE(helpers.size(), 1);
    // While it holds the address: CAP_NET_ADMIN permitted, nothing in effect, nothing else.
    QCOMPARE(statusField(helpers.first(), "CapPrm"), QStringLiteral("0000000000001000"));
    QCOMPARE(statusField(helpers.first(), "CapEff"), QStringLiteral("0000000000000000"));
    QCOMPARE(statusField(helpers.first(), "CapInh"), QStringLiteral("0000000000000000"));
    QCOMPARE(statusField(helpers.first(), "CapAmb"), QStringLiteral("0000000000000000"));
    // The first value is the real user id: 65534 is nobody, so the helper has not become root.
    QCOMPARE(statusField(helpers.first(), "Uid").section('\t', 0, 0), QStringLiteral("65534"));
    holder->write("release\n");
    QCOMPARE(readLine(holder), QStringLiteral("released"));

    // Before a request it holds its three capabilities permitted and none in effect, as
    // before there was this request.
    qputenv("NEROVIA_SOCKET_HELPER", QFile::encodeName(m_helper->helperPath()));
    CSocketHelper::Call waiting;
    CSocketHelper::startCall({}, &waiting);
    // Left set, the variable would reach later tests, whose leases are to be given by this process
    // itself.
    qunsetenv("NEROVIA_SOCKET_HELPER");
    QVERIFY(waiting.channel >= 0);
    // Polled, because the new process needs a moment to get there. 0x3400 is bits 10, 12 and 13:
    // CAP_NET_BIND_SERVICE, CAP_NET_ADMIN and CAP_NET_RAW. The helper that holds an address has
    // kept only bit 12, which is 0x1000.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return statusField(waiting.pid, "CapPrm") == QStringLiteral("0000000000003400"); },
        5000));
    QCOMPARE(statusField(waiting.pid, "CapEff"), QStringLiteral("0000000000000000"));
    CSocketHelper::abandonCall(&waiting);
}

void tst_CAddressLease::helperRefusesLikeThisProcess_data()
{
    addPortRefusals();
}

void tst_CAddressLease::helperRefusesLikeThisProcess()
{
    QFETCH(QString, port);
    QFETCH(CAddressLease::Error, error);
    QFETCH(QString, says);
    const QString before = m_lab->ipv4State();
    QProcess *holder = startHolder(port, true);
    QVERIFY(holder);
    const QString got = readLine(holder);
    // The child prints the name of the error and then its message: for h3 the line begins "refused
    // NoCarrier " and contains "no link".
    QVERIFY2(got.startsWith(QStringLiteral("refused %1 ")
                                .arg(QMetaEnum::fromType<CAddressLease::Error>().valueToKey(error)))
            && got.contains(says),
        qPrintable(got));
    QCOMPARE(m_lab->ipv4State(), before);
}

// The same request as a member's, but without the group. The helper's file belongs to group
// nerovia with mode 0750, so nobody may not execute it; the message has to name the command that
// grants membership.
void tst_CAddressLease::outsideTheGroupIsRefused()
{
    const QString before = m_lab->ipv4State();
    QProcess *holder = startHolder(QStringLiteral("h0"), false);
    QVERIFY(holder);
    const QString got = readLine(holder);
    QVERIFY2(
        got.startsWith("refused NotAllowed") && got.contains("sudo usermod -aG nerovia nobody"),
        qPrintable(got));
    QCOMPARE(m_lab->ipv4State(), before);
}

// "--hold PORT": holds a lease of PORT until told "release" or "exit" on standard input, or
// killed (for the tests above).
static int hold(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CAddressLease lease;
    // The refusal needs no flush: returning from main() writes out what is buffered.
    if (!lease.acquire(QString::fromLocal8Bit(argv[2]))) {
        std::printf("refused %s %s\n",
            QMetaEnum::fromType<CAddressLease::Error>().valueToKey(lease.error()),
            qPrintable(lease.errorString()));
        return 1;
    }
    std::printf("held %s %s\n", qPrintable(lease.address().toString(true)),
        QMetaEnum::fromType<CAddressLease::Holder>().valueToKey(lease.holder()));
    // Standard output is a pipe here and therefore buffered in blocks; without the flush the
    // parent would wait for a line that never leaves this process.
    std::fflush(stdout);
    QObject::connect(&lease, &CAddressLease::lost, [](const QString &reason) {
        std::printf("lost %s\n", qPrintable(reason));
        std::fflush(stdout);
    });
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "release") {
            lease.release();
            std::printf("released\n");
            std::fflush(stdout);
        } else if (line == "exit") {
            // Without releasing: the helper finds the pair closed.
            std::_Exit(0);
        }
    }
    // Reached at the end of input. A lease still held is given back by its destructor.
    return 0;
}

int main(int argc, char **argv)
{
    // Handled before the test library sees the arguments, as it would not know this option. The
    // count guarantees that argv[2] exists.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0)
        return hold(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CAddressLease test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_addresslease.moc"
