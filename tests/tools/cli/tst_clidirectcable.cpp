/*
 * Runs the installed command-line program end to end against an emulated modem, with a fresh pair
 * of network namespaces for each test run, joined by a veth link. The helper installation, the
 * program copy and the image are made once and shared, while the lab, the home directory and the
 * emulator's log last for a single run. A test starts the device first, then the program, and
 * judges the outcome from three sources: the program's exit code and output, the emulator's event
 * log, and the addresses and routes of the host namespace. Several tests freeze the device or take
 * an address away at a chosen event, so the order of steps in them matters.
 */
#include "clirunner.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "netnslab.h"
#include "privilegedhelper.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

// A modem on a cable straight into the computer, on a port that has no IPv4 address (no DHCP
// server on that link): the host's h0 has none; the emulated device sits on d0 with the
// address it was configured with, 192.168.1.1/24. nerovia-cli runs as a user gets it: as
// nobody in the group nerovia, without capabilities, with the socket helper installed beside
// it with its own.

namespace {

// Mode 0755. The tests create their files as root but the program runs as nobody, so others need
// read permission, and execute permission to pass through directories.
const QFile::Permissions OpenToAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// init() uses this number both as user and as group when it hands over the home directory, so it
// has to be the account that the program runs under.
constexpr uid_t Nobody = 65534;

} // namespace

class tst_CliDirectCable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void runsOverATemporaryAddress_data();
    void runsOverATemporaryAddress();
    void killedMidTransferTakesTheAddressAlong();
    void addressRemovedMidRunEndsTheRunAndKeepsTheBackup();
    void portThatLosesItsAddressDuringTheRestartGetsOne();
    void nothingFoundSaysWhy_data();
    void nothingFoundSaysWhy();

private:
    bool startDevice(const QStringList &args);
    QList<QJsonObject> events(const QString &event) const;
    /// Every IPv4 address and route of the host namespace, all tables.
    QString ipv4State() const;
    QString addressesOf(const QString &port) const;
    QProcessEnvironment environment() const;
    QStringList asMember(const QStringList &args) const;
    CliRun runAsMember(const QStringList &args, QStringList *capEff = nullptr);
    QProcess *startAsMember(const QStringList &args);
    /// The user's backups as nerovia-cli backups lists them: one object each.
    QList<QJsonObject> backups();

    NeroviaTest::PrivilegedHelper m_helper;
    QString m_cli;
    QString m_image;
    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home;
    QString m_host, m_dev;
    // Set by startDevice() from a process that m_lab started, and not deleted here. cleanup()
    // clears it before the lab goes, so it must not be used after that.
    QProcess *m_sim = nullptr;
    // Owns the programs started by startAsMember() until cleanup(), including those that a failed
    // test left running.
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

void tst_CliDirectCable::initTestCase()
{
    // Network namespaces and the chown to another user both need root.
    NEROVIA_REQUIRE_ROOT();
    QVERIFY2(m_helper.install(NEROVIA_SOCKET_HELPER_BUILT, NEROVIA_SETUP_PRIVILEGES),
        qPrintable(m_helper.lastError()));
    m_cli = installCliCopy(m_helper.prefix(), QStringLiteral(NEROVIA_INSTALL_BINDIR));
    QVERIFY(!m_cli.isEmpty());
    // At TFTP's default of 512 bytes a block, 150000 bytes make 293 blocks, so a device stopped at
    // the start of the transfer still has nearly all of it to go. The version is what the finished
    // run must report as its build.
    m_image = NeroviaTest::writeImage(QDir(m_helper.prefix()).filePath("image.bin"),
        {"--image-version", "6.0.1.4.0", "--image-size", "150000"});
    QVERIFY(!m_image.isEmpty());
    QVERIFY(QFile::setPermissions(m_image, OpenToAll));
}

void tst_CliDirectCable::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // QTemporaryDir creates its directory for the owner alone, and nobody could not reach the home
    // inside it.
    QVERIFY(QFile::setPermissions(m_dir->path(), OpenToAll));
    // The user's home, where the backups go.
    m_home = m_dir->filePath("home");
    QVERIFY(QDir().mkpath(m_home));
    QCOMPARE(::chown(QFile::encodeName(m_home).constData(), Nobody, Nobody), 0);

    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    m_dev = m_lab->addNamespace(QStringLiteral("dev"));
    QVERIFY2(!m_host.isEmpty() && !m_dev.isEmpty(), qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addVeth(m_host, "h0", m_dev, "d0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_dev, "d0", "192.168.1.1/24"));
    // No ICMP datagram sockets for anybody: the helper probes the free address.
    QVERIFY(m_lab->run(m_host, {"sysctl", "-qw", "net.ipv4.ping_group_range=1 0"}));
    // LOWER_UP shows that the link has a carrier. Without this wait a program could start on a
    // port that still looks unplugged, and the test would fail for the wrong reason.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            QString out;
            m_lab->ip(m_host, {"-o", "link", "show", "h0"}, &out);
            return out.contains("LOWER_UP");
        },
        10000));
    // The starting point of the tests: a port with a link but no IPv4 address.
    QCOMPARE(addressesOf("h0"), QString());
}

void tst_CliDirectCable::cleanup()
{
    // A device stopped by a test goes on, so that the lab can end it.
    if (m_sim && m_sim->state() != QProcess::NotRunning)
        ::kill(pid_t(m_sim->processId()), SIGCONT);
    // A failing QVERIFY returns from the test at once, so programs may still be running here. They
    // are killed and waited for before the namespaces and the home directory they use are removed.
    for (const auto &p : m_programs) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    m_programs.clear();
    m_sim = nullptr;
    // The lab goes before the directory, because the emulator writes its log there.
    m_lab.reset();
    m_dir.reset();
}

// Returns true once the emulator has logged "ready" and is still running. The wait also ends when
// the process exits, so that a bad option fails at once instead of after ten seconds; the second
// state check then tells the two outcomes apart.
bool tst_CliDirectCable::startDevice(const QStringList &args)
{
    m_sim = m_lab->start(m_dev,
        QStringList {
            NEROVIA_DEVSIM_PATH, "--interface", "d0", "--log", m_dir->filePath("sim.jsonl")}
            + args);
    return NeroviaTest::waitFor(
               [&] { return m_sim->state() == QProcess::NotRunning || !events("ready").isEmpty(); },
               10000)
        && m_sim->state() != QProcess::NotRunning;
}

// Goes back to the log on each call and keeps nothing, so it can be polled from a waitFor()
// condition while the device is running. The log lies in m_dir, so events of an earlier test are
// not seen.
QList<QJsonObject> tst_CliDirectCable::events(const QString &event) const
{
    return NeroviaTest::emulatorEvents(m_dir->filePath("sim.jsonl"), event);
}

// The result is compared as plain text. Asking for all tables brings in the local table, where the
// kernel adds entries of its own for an address, so a leftover there shows up as well.
QString tst_CliDirectCable::ipv4State() const
{
    QString addresses, routes;
    m_lab->ip(m_host, {"-4", "-o", "addr", "show"}, &addresses);
    m_lab->ip(m_host, {"-4", "route", "show", "table", "all"}, &routes);
    return addresses + QStringLiteral("--\n") + routes;
}

// Gives an empty string when the port has no IPv4 address; the tests use that as their check for
// "none".
QString tst_CliDirectCable::addressesOf(const QString &port) const
{
    QString out;
    m_lab->ip(m_host, {"-4", "-o", "addr", "show", "dev", port}, &out);
    return out.trimmed();
}

// Sends the program's data to m_home: the XDG variables would take precedence over HOME, so they
// are removed. The logging rule puts the exchange with the helper on standard error, where
// runsOverATemporaryAddress() looks for it.
QProcessEnvironment tst_CliDirectCable::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home);
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_STATE_HOME");
    env.remove("NEROVIA_SOCKET_HELPER");
    env.insert("QT_LOGGING_RULES", "nerovia.net.sockethelper.debug=true");
    return env;
}

QStringList tst_CliDirectCable::asMember(const QStringList &args) const
{
    return m_helper.asNobody(m_host, true, QStringList {m_cli} + args);
}

// Runs the program to its end, for up to two minutes. With capEff given, it also appends the
// effective capabilities read from /proc about every 100 ms. A program that is still running at
// the limit, or was ended by a signal, comes back with finished false; cleanup() kills one that is
// left.
CliRun tst_CliDirectCable::runAsMember(const QStringList &args, QStringList *capEff)
{
    QProcess *p = startAsMember(args);
    CliRun r;
    if (!p->waitForStarted())
        return r;
    // ip and setpriv replace themselves by the program: the same process, once it is ours.
    const QString status = QStringLiteral("/proc/%1/status").arg(p->processId());
    const QString comm = QStringLiteral("/proc/%1/comm").arg(p->processId());
    QElapsedTimer clock;
    clock.start();
    while (!p->waitForFinished(100) && clock.elapsed() < 120000) {
        QFile c(comm);
        // Until the last exec the process is still ip or setpriv, whose capabilities are not the
        // ones in question. The name fits within the 15 characters the kernel keeps in comm, so it
        // can be compared whole.
        if (!capEff || !c.open(QIODevice::ReadOnly) || c.readAll().trimmed() != "nerovia-cli")
            continue;
        QFile s(status);
        if (!s.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : s.readAll().split('\n')) {
            // A line reads "CapEff:", a tab and 16 hex digits; the first 7 characters are the
            // label, and trimming removes the tab.
            if (line.startsWith("CapEff:"))
                capEff->append(QString::fromLatin1(line.mid(7).trimmed()));
        }
    }
    r.finished = p->state() == QProcess::NotRunning && p->exitStatus() == QProcess::NormalExit;
    r.exitCode = p->exitCode();
    r.out = p->readAllStandardOutput();
    r.err = p->readAllStandardError();
    return r;
}

// Starts the program without waiting for it, for tests that interfere during the run. The pointer
// stays valid until cleanup(), even when m_programs grows, because only the unique_ptr moves.
QProcess *tst_CliDirectCable::startAsMember(const QStringList &args)
{
    const QStringList command = asMember(args);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(environment());
    p->start(command.first(), command.mid(1));
    m_programs.push_back(std::move(p));
    return m_programs.back().get();
}

// Runs the program once more as the same user with the same home, so it sees what the tested run
// saved. A failure gives an empty list, which the callers' check for exactly one backup catches.
QList<QJsonObject> tst_CliDirectCable::backups()
{
    const CliRun run = runAsMember({"backups", "--json"});
    return run.exitCode == 0 ? run.jsonLines() : QList<QJsonObject>();
}

void tst_CliDirectCable::runsOverATemporaryAddress_data()
{
    QTest::addColumn<QStringList>("device");
    QTest::addColumn<QStringList>("command");
    // The first row meets a device already in its bootloader, the second a modem running its
    // software, which has a configuration to save and restore.
    QTest::newRow("recover") << QStringList {"--bootloader", "--id-prefix", "BOOT"}
                             << QStringList {"recover", "BOOT0001"};
    QTest::newRow("upgrade") << QStringList {} << QStringList {"upgrade", "NVSIM0001"};
}

void tst_CliDirectCable::runsOverATemporaryAddress()
{
    QFETCH(QStringList, device);
    QFETCH(QStringList, command);
    // Taken before the program starts, as the state the host must be back in at the end.
    const QString before = ipv4State();
    QVERIFY(startDevice(device + NeroviaTest::fastEmulatorTiming()));
    QStringList capEff;
    const CliRun run
        = runAsMember(command + QStringList {m_image, "--json", "--timeout", "60"}, &capEff);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));

    // The port got its address from the helper, and said so.
    QJsonObject given;
    for (const QJsonObject &line : run.jsonLines()) {
        if (line.value("event").toString() == "temporary_address")
            given = line;
    }
    QVERIFY2(!given.isEmpty(), qPrintable(run.describe()));
    QCOMPARE(given.value("interface").toString(), QString("h0"));
    const QString address = given.value("address").toString();
    QVERIFY2(address.endsWith(".1/24"), qPrintable(address));
    const QString network = address.section('.', 0, 2);
    // This is QDebug's form of a string list, so the match depends on the wording of the log line
    // and on Qt's format, and needs the logging rule from environment().
    QVERIFY2(run.err.contains(QByteArray("for QList(\"lease h0\")")), qPrintable(run.describe()));
    // Without a sample the loop below would check nothing and pass.
    QVERIFY2(!capEff.isEmpty(), "the program's status was never read");
    for (const QString &caps : std::as_const(capEff))
        QCOMPARE(caps, QString("0000000000000000"));

    // The bootloader got a free address next to it and read the image from there.
    const QList<QJsonObject> replies = events("bootp_reply");
    // In BOOTP, yiaddr is the address given to the client and siaddr the server it loads from. The
    // server must be the temporary address, and the client another address in the same /24.
    QVERIFY(!replies.isEmpty());
    QCOMPARE(replies.last().value("siaddr").toString(), address.section('/', 0, 0));
    QCOMPARE(replies.last().value("yiaddr").toString().section('.', 0, 2), network);
    QVERIFY(replies.last().value("yiaddr").toString() != address.section('/', 0, 0));
    // Found free by the usual probe, which the helper sends.
    QVERIFY2(run.err.contains(QStringLiteral("for QList(\"probe %1 h0 50\") : \"free")
                                  .arg(replies.last().value("yiaddr").toString())
                                  .toLatin1()),
        qPrintable(run.describe()));
    QCOMPARE(events("flashed").size(), 1);
    QCOMPARE(run.result().value("build").toString(), QString("6.0.1.4.0"));
    if (command.first() == "upgrade") {
        const QList<QJsonObject> saved = backups();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().value("state").toString(), QString("restored"));
        QVERIFY(!events("config_loaded").isEmpty());
    }

    // Then the address is gone, with its routes, and nothing else changed.
    QCOMPARE(ipv4State(), before);
}

void tst_CliDirectCable::killedMidTransferTakesTheAddressAlong()
{
    const QString before = ipv4State();
    QVERIFY(startDevice(
        QStringList {"--bootloader", "--id-prefix", "BOOT"} + NeroviaTest::fastEmulatorTiming()));
    QProcess *cli = startAsMember({"recover", "BOOT0001", m_image, "--timeout", "60"});
    // The device holds still in the middle of the transfer: it read the first block and asks
    // for no more.
    QVERIFY2(
        NeroviaTest::waitFor(
            [&] { return !events("tftp_start").isEmpty() || cli->state() == QProcess::NotRunning; },
            60000),
        cli->readAllStandardError().constData());
    // SIGSTOP cannot be caught, so the emulator freezes where it is. The wait above also ends if
    // the program exits, hence the check that it is still running.
    QCOMPARE(::kill(pid_t(m_sim->processId()), SIGSTOP), 0);
    QVERIFY2(cli->state() == QProcess::Running, cli->readAllStandardError().constData());
    // Link scope marks the temporary address. This check also keeps the wait for an empty port
    // below from passing because there was never an address.
    QVERIFY2(addressesOf("h0").contains(" scope link"), qPrintable(addressesOf("h0")));

    QElapsedTimer clock;
    clock.start();
    // SIGKILL leaves the program no chance to clean up, so the removal has to come from the
    // helper.
    QCOMPARE(::kill(pid_t(cli->processId()), SIGKILL), 0);
    // The wait is far longer than the second allowed below, so a late removal is still seen and
    // reported with the time it took.
    QVERIFY(NeroviaTest::waitFor([&] { return addressesOf("h0").isEmpty(); }, 15000));
    // The helper removed it when the program's end of the pair closed, not its lifetime.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(cli->waitForFinished(5000));
    QCOMPARE(ipv4State(), before);
}

void tst_CliDirectCable::addressRemovedMidRunEndsTheRunAndKeepsTheBackup()
{
    const QString before = ipv4State();
    QVERIFY(startDevice(NeroviaTest::fastEmulatorTiming()));
    QProcess *cli = startAsMember({"upgrade", "NVSIM0001", m_image, "--timeout", "60"});
    QVERIFY2(
        NeroviaTest::waitFor(
            [&] { return !events("tftp_start").isEmpty() || cli->state() == QProcess::NotRunning; },
            60000),
        cli->readAllStandardError().constData());
    QCOMPARE(::kill(pid_t(m_sim->processId()), SIGSTOP), 0);
    // Resumes the device on each way out of the test, including a failed check. Until then it
    // stays frozen, so the transfer cannot finish while the address is being removed.
    auto resume = qScopeGuard([&] { ::kill(pid_t(m_sim->processId()), SIGCONT); });
    const QString held = addressesOf("h0");
    QVERIFY2(cli->state() == QProcess::Running && held.contains(" scope link"),
        qPrintable(held + cli->readAllStandardError()));
    // What NetworkManager does when it re-configures the port.
    const QString address = held.section(QStringLiteral("inet "), 1).section(' ', 0, 0);
    QVERIFY(m_lab->ip(m_host, {"addr", "del", address, "dev", "h0"}));
    QVERIFY(cli->waitForFinished(60000));

    const QString err = QString::fromLocal8Bit(cli->readAllStandardError());
    QCOMPARE(cli->exitCode(), 4);
    QVERIFY2(
        err.contains(QStringLiteral("the temporary address %1 was removed from h0").arg(address)),
        qPrintable(err));
    // The configuration stays on disk for the next restore.
    const QList<QJsonObject> saved = backups();
    QCOMPARE(saved.size(), 1);
    // "pending" is a backup not yet loaded back into the modem; after a completed upgrade the
    // other tests expect "restored".
    QCOMPARE(saved.first().value("state").toString(), QString("pending"));
    const QString folder = saved.first().value("folder").toString();
    QVERIFY2(err.contains("the configuration is kept in " + folder), qPrintable(err));
    QVERIFY(!saved.first().value("files").toArray().isEmpty());
    // Nothing was put back.
    QCOMPARE(ipv4State(), before);
    QCOMPARE(events("flashed").size(), 0);
}

void tst_CliDirectCable::portThatLosesItsAddressDuringTheRestartGetsOne()
{
    // The port had an address from the modem's DHCP server while the modem ran its software;
    // NetworkManager takes it away when the link goes down for the restart.
    QVERIFY(m_lab->addAddress(m_host, "h0", "192.168.1.100/24"));
    QVERIFY(startDevice({"--bootp-interval", "100", "--flash-time", "0", "--boot-time", "0",
        "--upgrade-delay", "4000"}));
    QProcess *cli = startAsMember({"upgrade", "NVSIM0001", m_image, "--json", "--timeout", "60"});
    QVERIFY2(NeroviaTest::waitFor(
                 [&] {
                     for (const QJsonObject &e : events("state")) {
                         if (e.value("to").toString() == "entering_bootloader")
                             return true;
                     }
                     return cli->state() == QProcess::NotRunning;
                 },
                 60000),
        cli->readAllStandardError().constData());
    // By now the program has reached the modem over the port's own address, and the bootloader
    // still has to be served. That must happen from a temporary address, which the siaddr check
    // below confirms.
    QVERIFY(m_lab->ip(m_host, {"addr", "del", "192.168.1.100/24", "dev", "h0"}));
    QVERIFY(cli->waitForFinished(120000));
    // Filled by hand, since startAsMember() returns just the process; this gives the checks
    // describe() and jsonLines().
    CliRun run;
    run.finished = true;
    run.exitCode = cli->exitCode();
    run.out = cli->readAllStandardOutput();
    run.err = cli->readAllStandardError();
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QString given;
    for (const QJsonObject &line : run.jsonLines()) {
        if (line.value("event").toString() == "temporary_address")
            given = line.value("address").toString();
    }
    QVERIFY2(given.endsWith(".1/24"), qPrintable(run.describe()));
    QCOMPARE(events("bootp_reply").last().value("siaddr").toString(), given.section('/', 0, 0));
    const QList<QJsonObject> saved = backups();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().value("state").toString(), QString("restored"));
    // The temporary address went with the run; the port's own is NetworkManager's to give
    // back.
    QCOMPARE(addressesOf("h0"), QString());
}

// Qt Test calls this after initTestCase() but before init(), so m_image is set, while m_lab and
// m_dir must not be used here.
void tst_CliDirectCable::nothingFoundSaysWhy_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("networksTaken");
    QTest::addColumn<QString>("says");
    // The commands that only talk to a running modem give no address.
    QTest::newRow("info") << QStringList {"info", "NVSIM0001"} << false
                          << "port h0 has no IPv4 address, so nothing is heard on it (recover and "
                             "upgrade give it a temporary one)";
    // Routes cover every network a temporary address could take (a VPN, say).
    QTest::newRow("upgrade, no free network")
        << QStringList {"upgrade", "NVSIM0001", m_image} << true
        << "port h0 has no IPv4 address and got no temporary one: no network is free for a "
           "temporary address on h0";
}

void tst_CliDirectCable::nothingFoundSaysWhy()
{
    QFETCH(QStringList, command);
    QFETCH(bool, networksTaken);
    QFETCH(QString, says);
    if (networksTaken) {
        for (const char *network : {"10.213.0.0/20", "172.16.208.0/20", "192.168.208.0/20"})
            QVERIFY(m_lab->ip(m_host, {"route", "add", network, "dev", "lo"}));
    }
    // Read after the routes are added, so that they count as part of the state to be kept.
    const QString before = ipv4State();
    QVERIFY(startDevice(NeroviaTest::fastEmulatorTiming()));
    const CliRun run = runAsMember(command + QStringList {"--timeout", "3"});
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(says), qPrintable(run.describe()));
    // The device logged no search, so the program gave up without one reaching it.
    QVERIFY(events("search").isEmpty());
    QCOMPARE(ipv4State(), before);
}

QTEST_GUILESS_MAIN(tst_CliDirectCable)
#include "tst_clidirectcable.moc"
