#include "clirunner.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// `nerovia-cli check` as a technician runs it, in a namespace of its own: on a clean host,
// while a real dnsmasq holds the BOOTP port, and as a user without privileges.

class tst_CliCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cleanHostPasses();
    void dhcpServerOnBootpPortIsNamed();
    void dhcpServerOnAnotherInterfaceLeavesThisOneFree();
    void tftpServerOnPort69IsNamed();
    void holderNameReachesTheTerminalPrintable();
    void tftpServerOnAnotherAddressLeavesThisOneFree();
    void missingPrivilegeIsReported();
    void portWithoutAddressIsNamed();
    void portWithoutAddressAlone();
    void reversePathFilterOnAPortWithoutAddress_data();
    void reversePathFilterOnAPortWithoutAddress();

private:
    // True once some UDP socket in ns uses the port, whatever address or interface it is bound to;
    // false after about ten seconds.
    bool waitForUdpPort(const QString &ns, quint16 port);
    // The words runCli puts before the program, giving for example "ip netns exec <host>
    // nerovia-cli check --json". The name comes from m_host, so init must have run.
    QStringList inHost() const
    {
        return {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec", m_host};
    }

    // Made anew by init for each test and each data row; m_host and m_dev hold the names this lab
    // returned, so they go stale when it is reset.
    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
};

void tst_CliCheck::init()
{
    NEROVIA_REQUIRE_ROOT();
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    m_dev = m_lab->addNamespace(QStringLiteral("dev"));
    // An empty name means the namespace was not made. Stopping here keeps the later steps from
    // working on a namespace that is not there.
    QVERIFY2(!m_host.isEmpty() && !m_dev.isEmpty(), qPrintable(m_lab->lastError()));
    // A veth pair acts as the cable: h0 has a link because its other end d0 exists in the second
    // namespace.
    QVERIFY2(m_lab->addVeth(m_host, "h0", m_dev, "d0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, "h0", "10.77.0.1/24"));
    QVERIFY(m_lab->addAddress(m_dev, "d0", "10.77.0.2/24"));
}

void tst_CliCheck::cleanup()
{
    // Resetting an empty pointer does nothing, so this also holds when init stopped before it made
    // a lab.
    m_lab.reset();
}

bool tst_CliCheck::waitForUdpPort(const QString &ns, quint16 port)
{
    // The kernel's table writes ports as four upper-case hex digits after a colon: 67 becomes
    // ":0043 " and 69 becomes ":0045 ". The colon and the trailing space keep the digits from
    // matching inside a longer number.
    const QString needle = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (int i = 0; i < 100; ++i) {
        QString table;
        // /proc/net/udp shows the sockets of the reader's own network namespace, so cat has to run
        // inside ns; reading the file from the test process would show the wrong table.
        m_lab->run(ns, {"cat", "/proc/net/udp"}, &table);
        if (table.contains(needle))
            return true;
        QTest::qWait(100);
    }
    return false;
}

// The baseline for the other tests: with nothing holding a port, the entries looked up here have
// to pass, so a failure elsewhere can be put down to what that test added.
void tst_CliCheck::cleanHostPasses()
{
    const CliRun run = runCli(inHost(), {"check", "--json"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    int bad = 0;
    const QList<QJsonObject> lines = run.jsonLines(&bad);
    QCOMPARE(bad, 0);
    // With --json the whole answer is one object on one line; a second line, even a valid one,
    // breaks the format.
    QCOMPARE(lines.size(), 1);
    const QJsonObject result = run.result();
    QVERIFY2(result.value("ok").toBool(), qPrintable(run.describe()));
    const QJsonObject intf = findCheck(result, "interface", "h0");
    QVERIFY2(intf.value("ok").toBool(), qPrintable(run.describe()));
    QVERIFY(intf.value("verdict").toString().contains("10.77.0.1/24"));
    QVERIFY(findCheck(result, "bootp-port", "0.0.0.0:67@h0").value("ok").toBool());
    QVERIFY(findCheck(result, "tftp-port", "10.77.0.1:69").value("ok").toBool());
    QVERIFY(findCheck(result, "search-group", "224.0.0.103@h0").value("ok").toBool());
    QVERIFY(findCheck(result, "search-group", "239.255.255.0@h0").value("ok").toBool());
    // The empty subject matches whatever subject the entry has.
    QVERIFY(findCheck(result, "icmp", QString()).value("ok").toBool());

    // The same verdicts for a reader: one line each, nothing on standard error.
    const CliRun text = runCli(inHost(), {"check"});
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    QVERIFY2(text.err.isEmpty(), qPrintable(text.describe()));
    QVERIFY(text.out.contains("[ OK ] BOOTP port 0.0.0.0:67 on h0 can be opened"));
    QVERIFY(!text.out.contains("[FAIL]"));
}

void tst_CliCheck::dhcpServerOnBootpPortIsNamed()
{
    // When folders are passed, findExecutable searches those and not PATH. dnsmasq usually lies in
    // an sbin folder, which an ordinary PATH may lack.
    const QString dnsmasq = QStandardPaths::findExecutable("dnsmasq", {"/usr/sbin", "/sbin"});
    if (dnsmasq.isEmpty()) {
        // Where the privileged tests are required, a missing tool has to fail, since a skip would
        // let the run pass without having tested anything.
        if (NeroviaTest::privilegedTestsRequired())
            QFAIL("dnsmasq is missing (package dnsmasq-base)");
        QSKIP("dnsmasq is missing (package dnsmasq-base)");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The options cut dnsmasq off from the machine it runs on: no system configuration, no DNS
    // port (--port=0), no pid file, and leases in the temporary folder. Staying in the foreground
    // keeps the started process the one that holds the port, so terminate below reaches it.
    QProcess *server = m_lab->start(m_host,
        {dnsmasq, "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--interface=h0",
            "--bind-interfaces", "--dhcp-range=10.77.0.100,10.77.0.150,1h",
            "--dhcp-leasefile=" + dir.filePath("leases"), "--pid-file=", "--user=root"});
    QVERIFY(server);
    // start returns before dnsmasq has opened its socket; a check run too early would find the
    // port free.
    QVERIFY2(waitForUdpPort(m_host, 67), "dnsmasq did not open port 67");

    const CliRun run = runCli(inHost(), {"check", "--json"});
    QVERIFY2(run.finished && run.exitCode == 5, qPrintable(run.describe()));
    const QJsonObject result = run.result();
    QVERIFY(!result.value("ok").toBool());
    const QJsonObject bootp = findCheck(result, "bootp-port", "0.0.0.0:67@h0");
    // An entry that is missing also reads as "ok" false, so isEmpty is tested first; otherwise a
    // check that was never reported would pass for a failed one.
    QVERIFY2(!bootp.isEmpty() && !bootp.value("ok").toBool(), qPrintable(run.describe()));
    const QString verdict = bootp.value("verdict").toString();
    QVERIFY2(verdict.contains("another BOOTP/DHCP server") && verdict.contains("dnsmasq (pid "),
        qPrintable(verdict));
    QVERIFY2(bootp.value("remedy").toString().contains("stop dnsmasq"), qPrintable(run.describe()));
    // Only the port is in the way: the rest of the host is fine.
    QVERIFY(findCheck(result, "tftp-port", "10.77.0.1:69").value("ok").toBool());
    QVERIFY(findCheck(result, "interface", "h0").value("ok").toBool());

    const CliRun text = runCli(inHost(), {"check"});
    QCOMPARE(text.exitCode, 5);
    QVERIFY2(text.out.contains("[FAIL] BOOTP port 0.0.0.0:67 on h0 is held by another BOOTP/DHCP "
                               "server: dnsmasq"),
        qPrintable(text.describe()));
    QVERIFY(text.out.contains("remedy: stop dnsmasq"));

    // With the holder gone the same check has to pass, which ties the failure above to dnsmasq
    // alone. Waiting for the exit matters, because the port is free only once the process has
    // closed its socket.
    server->terminate();
    QVERIFY(server->waitForFinished(5000));
    const CliRun after = runCli(inHost(), {"check", "--json"});
    QVERIFY2(after.exitCode == 0, qPrintable(after.describe()));
}

// dnsmasq --bind-interfaces ties its DHCP socket to the interfaces it serves: the device's
// interface stays free, and the holder is named with the interface it covers.
void tst_CliCheck::dhcpServerOnAnotherInterfaceLeavesThisOneFree()
{
    const QString dnsmasq = QStandardPaths::findExecutable("dnsmasq", {"/usr/sbin", "/sbin"});
    if (dnsmasq.isEmpty()) {
        if (NeroviaTest::privilegedTestsRequired())
            QFAIL("dnsmasq is missing (package dnsmasq-base)");
        QSKIP("dnsmasq is missing (package dnsmasq-base)");
    }
    // h1 needs a far end of its own to have a link, and a subnet apart from that of h0, so that
    // dnsmasq can serve h1 without touching the interface under test.
    const QString other = m_lab->addNamespace(QStringLiteral("lan"));
    QVERIFY2(m_lab->addVeth(m_host, "h1", other, "l0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, "h1", "10.78.0.1/24"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess *server = m_lab->start(m_host,
        {dnsmasq, "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--interface=h1",
            "--bind-interfaces", "--dhcp-range=10.78.0.100,10.78.0.150,1h",
            "--dhcp-leasefile=" + dir.filePath("leases"), "--pid-file=", "--user=root"});
    QVERIFY(server);
    // The table lookup ignores the interface, so this says that port 67 is open somewhere in the
    // host namespace; which interface it covers is left to the check's verdict.
    QVERIFY2(waitForUdpPort(m_host, 67), "dnsmasq did not open port 67");

    const CliRun run = runCli(inHost(), {"check", "--json"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QJsonObject result = run.result();
    QVERIFY2(result.value("ok").toBool(), qPrintable(run.describe()));
    const QJsonObject free = findCheck(result, "bootp-port", "0.0.0.0:67@h0");
    QVERIFY2(free.value("ok").toBool(), qPrintable(run.describe()));
    const QJsonObject held = findCheck(result, "bootp-port", "0.0.0.0:67@h1");
    QVERIFY2(!held.isEmpty() && !held.value("ok").toBool(), qPrintable(run.describe()));
    // toBool(true) turns a missing "required" into true, so the comparison fails unless the entry
    // says false outright. That false is what lets the run end with 0 although h1 is held.
    QCOMPARE(held.value("required").toBool(true), false);
    const QString verdict = held.value("verdict").toString();
    QVERIFY2(
        verdict.contains("dnsmasq (pid ") && verdict.contains("tied to h1"), qPrintable(verdict));

    const CliRun text = runCli(inHost(), {"check"});
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    QVERIFY2(text.out.contains("[ OK ] BOOTP port 0.0.0.0:67 on h0 can be opened"),
        qPrintable(text.describe()));
    // The same finding that is [FAIL] on h0 in the test before is [WARN] here, as the entry for h1
    // is not required.
    QVERIFY2(text.out.contains("[WARN] BOOTP port 0.0.0.0:67 on h1 is held by another "
                               "BOOTP/DHCP server: dnsmasq"),
        qPrintable(text.describe()));
}

void tst_CliCheck::tftpServerOnPort69IsNamed()
{
    // socat stands in for a TFTP server: a program holding UDP port 69 on the address.
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        QSKIP("socat is missing");
    QProcess *server = m_lab->start(m_host, {socat, "-u", "UDP-RECV:69,bind=10.77.0.1", "-"});
    QVERIFY(server);
    QVERIFY2(waitForUdpPort(m_host, 69), "socat did not open port 69");
    const CliRun run = runCli(inHost(), {"check", "--json"});
    QVERIFY2(run.exitCode == 5, qPrintable(run.describe()));
    const QJsonObject tftp = findCheck(run.result(), "tftp-port", "10.77.0.1:69");
    QVERIFY2(!tftp.value("ok").toBool(), qPrintable(run.describe()));
    QVERIFY2(tftp.value("verdict").toString().contains("another TFTP server: socat (pid "),
        qPrintable(run.describe()));
    // The TFTP holder must not spoil the BOOTP entry: each port is judged by itself.
    QVERIFY(findCheck(run.result(), "bootp-port", "0.0.0.0:67@h0").value("ok").toBool());
}

// A program's name is chosen by whoever runs it: one that holds the port under a name with
// terminal escapes is named in the verdict and the remedy without them.
void tst_CliCheck::holderNameReachesTheTerminalPrintable()
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        QSKIP("socat is missing");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name holds ESC "[2J", which clears a terminal, and a BEL. The hex escape \x07 ends at
    // "i" because that is no hex digit, so the name reads ESC, "[2Jev", BEL, "il".
    const QString hostile = dir.filePath(QString::fromLatin1("\x1b[2Jev\x07il"));
    QVERIFY(QFile::copy(socat, hostile));
    // Running the copy, not socat itself, is what gives the process holding the port this name.
    QProcess *server = m_lab->start(m_host, {hostile, "-u", "UDP-RECV:69,bind=10.77.0.1", "-"});
    QVERIFY(server);
    QVERIFY2(waitForUdpPort(m_host, 69), "the renamed socat did not open port 69");

    const CliRun text = runCli(inHost(), {"check"});
    QCOMPARE(text.exitCode, 5);
    // Each control character becomes one "?" and the printable rest stays: ESC "[2Jev" BEL "il"
    // turns into "?[2Jev?il". The name stays recognisable, but the terminal no longer acts on it.
    QVERIFY2(
        text.out.contains("another TFTP server: ?[2Jev?il (pid "), qPrintable(text.describe()));
    QVERIFY2(text.out.contains("stop ?[2Jev?il"), qPrintable(text.describe()));
    // Looks at both streams in full, so a raw name that slips out somewhere other than the verdict
    // and the remedy is caught too.
    for (const QByteArray &output : {text.out, text.err})
        QVERIFY2(!output.contains('\x1b') && !output.contains('\x07'), qPrintable(text.describe()));
}

// dnsmasq --bind-interfaces serves TFTP on the addresses of its interfaces only: port 69 of the
// device's interface stays free, and the holder is named with the address it holds.
void tst_CliCheck::tftpServerOnAnotherAddressLeavesThisOneFree()
{
    const QString dnsmasq = NeroviaTest::dnsmasqProgram();
    if (dnsmasq.isEmpty()) {
        if (NeroviaTest::privilegedTestsRequired())
            QFAIL("dnsmasq is missing (package dnsmasq-base)");
        QSKIP("dnsmasq is missing (package dnsmasq-base)");
    }
    const QString other = m_lab->addNamespace(QStringLiteral("lan"));
    QVERIFY2(m_lab->addVeth(m_host, "h1", other, "l0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, "h1", "10.55.0.1/24"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Without a --dhcp-range dnsmasq serves no DHCP, so port 69 is the one in question here and
    // port 67 stays free.
    QProcess *server = m_lab->start(m_host,
        {dnsmasq, "--keep-in-foreground", "--conf-file=/dev/null", "--port=0", "--interface=h1",
            "--bind-interfaces", "--enable-tftp", "--tftp-root=" + dir.path(),
            "--pid-file=", "--user=root"});
    QVERIFY(server);
    QVERIFY2(waitForUdpPort(m_host, 69), "dnsmasq did not open port 69");

    const CliRun run = runCli(inHost(), {"check", "--json"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QJsonObject result = run.result();
    QVERIFY2(result.value("ok").toBool(), qPrintable(run.describe()));
    QVERIFY2(findCheck(result, "tftp-port", "10.77.0.1:69").value("ok").toBool(),
        qPrintable(run.describe()));
    const QJsonObject held = findCheck(result, "tftp-port", "10.55.0.1:69");
    QVERIFY2(!held.isEmpty() && !held.value("ok").toBool(), qPrintable(run.describe()));
    QCOMPARE(held.value("required").toBool(true), false);
    const QString verdict = held.value("verdict").toString();
    QVERIFY2(verdict.contains("dnsmasq (pid ") && verdict.contains("bound to 10.55.0.1 only")
            && !verdict.contains("every interface"),
        qPrintable(verdict));

    const CliRun text = runCli(inHost(), {"check"});
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    QVERIFY2(text.out.contains("[WARN] TFTP port 10.55.0.1:69 is held by another TFTP server: "
                               "dnsmasq"),
        qPrintable(text.describe()));
    QVERIFY(!text.out.contains("[FAIL]"));
}

void tst_CliCheck::missingPrivilegeIsReported()
{
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is missing");
    // The build folder may be closed to other users: run a copy they can reach.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir makes its folder for the owner alone, and installCliCopy leaves the prefix as
    // it is. Without this step the other user could not reach the copy inside.
    QFile::setPermissions(dir.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
            | QFile::ReadGroup | QFile::ExeGroup);
    const QString copy = installCliCopy(dir.path());
    QVERIFY(!copy.isEmpty());

    QStringList prefix = inHost();
    // The order of the words counts: entering the namespace needs root, so ip comes first and
    // setpriv gives up the rights afterwards, inside it. The groups are cleared because root's
    // supplementary groups would otherwise stay with the process, and "--" ends setpriv's own
    // options before the program's path.
    prefix << setpriv << "--reuid=65534"
           << "--regid=65534"
           << "--clear-groups"
           << "--inh-caps=-all"
           << "--";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The inherited HOME belongs to the user who started the test; this one names a folder that
    // user 65534 can enter.
    env.insert("HOME", dir.path());
    const CliRun run = runCli(prefix, {"check", "--json"}, 60000, env, QByteArray(), copy);
    QVERIFY2(run.finished && run.exitCode == 5, qPrintable(run.describe()));
    const QJsonObject bootp = findCheck(run.result(), "bootp-port", "0.0.0.0:67@h0");
    // Nothing holds port 67 here, so the verdict must blame the missing privilege and not name
    // another server.
    QVERIFY2(!bootp.value("ok").toBool()
            && bootp.value("verdict").toString().contains("missing privilege"),
        qPrintable(run.describe()));
    // The copy has no socket helper beside it: the remedy names the helper and the group.
    QVERIFY2(bootp.value("remedy").toString().contains("socket helper")
            && bootp.value("remedy").toString().contains("sudo usermod -aG nerovia nobody"),
        qPrintable(run.describe()));
    // The helper has an entry of its own, so the reader sees the cause as well as the ports that
    // suffer from it.
    const QJsonObject helper = findCheck(run.result(), "socket-helper", QString());
    QVERIFY2(!helper.value("ok").toBool() && helper.value("verdict").toString().contains("missing"),
        qPrintable(run.describe()));
    const QJsonObject tftp = findCheck(run.result(), "tftp-port", "10.77.0.1:69");
    QVERIFY(tftp.value("verdict").toString().contains("missing privilege"));
    // A new namespace lets no group send ICMP datagrams, and raw sockets need the privilege.
    const QJsonObject icmp = findCheck(run.result(), "icmp", QString());
    QVERIFY2(!icmp.value("ok").toBool()
            && icmp.value("remedy").toString().contains("usermod -aG nerovia"),
        qPrintable(run.describe()));
    // Joining a group needs no privilege.
    QVERIFY(findCheck(run.result(), "search-group", "224.0.0.103@h0").value("ok").toBool());
    // The verdicts say it all: the libraries' own lines stay off standard error.
    QVERIFY2(!run.err.contains("nerovia."), qPrintable(run.describe()));
    // The counterpart of the line before: with --verbose the library's lines do show up, so their
    // absence above comes from being held back and not from there being none.
    const CliRun verbose = runCli(prefix, {"check", "--verbose"}, 60000, env, QByteArray(), copy);
    QVERIFY2(verbose.err.contains("nerovia.net.sockethelper"), qPrintable(verbose.describe()));
}

void tst_CliCheck::portWithoutAddressIsNamed()
{
    // A second port with a cable but no address beside h0.
    QVERIFY2(m_lab->addVeth(m_host, "h1", m_dev, "d1"), qPrintable(m_lab->lastError()));
    // A new link takes a moment to come up, and the check reports a port as up with a cable, so
    // running it earlier could miss h1.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            QString out;
            m_lab->ip(m_host, {"-o", "link", "show", "h1"}, &out);
            return out.contains("state UP");
        },
        10000));
    // Limited to IPv4 on purpose: IPv6 link-local addresses can appear by themselves between the
    // two listings and would make the comparison fail without the check having done anything.
    QString before;
    m_lab->ip(m_host, {"-4", "addr", "show"}, &before);
    const CliRun run = runCli(inHost(), {"check", "--json"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QJsonObject port = findCheck(run.result(), "port-without-address", "h1");
    QVERIFY2(port.value("ok").toBool()
            && port.value("verdict").toString().contains(
                "port h1 is up with a cable but has no IPv4 address: recover and upgrade will "
                "give it a temporary address"),
        qPrintable(run.describe()));
    // A wildcard socket tied to an interface needs no address on it, so the BOOTP port counts as
    // free on h1 too.
    QVERIFY(findCheck(run.result(), "bootp-port", "0.0.0.0:67@h1").value("ok").toBool());
    // The check looks; it gives no address.
    QString after;
    m_lab->ip(m_host, {"-4", "addr", "show"}, &after);
    QCOMPARE(after, before);
    const CliRun text = runCli(inHost(), {"check"});
    QVERIFY2(text.out.contains("[ OK ] port h1 is up with a cable but has no IPv4 address"),
        qPrintable(text.describe()));
}

void tst_CliCheck::portWithoutAddressAlone()
{
    // The device on a cable straight into the only port, which has no address: no failure
    // about a missing address, the port is named instead.
    QVERIFY(m_lab->ip(m_host, {"addr", "flush", "dev", "h0"}));
    const CliRun run = runCli(inHost(), {"check"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(
        !run.out.contains("no interface with a usable IPv4 address"), qPrintable(run.describe()));
    QVERIFY2(run.out.contains("[ OK ] port h0 is up with a cable but has no IPv4 address: recover "
                              "and upgrade will give it a temporary address while they run"),
        qPrintable(run.describe()));
}

// Qt Test calls this first and then runs the test of the same name once per row, with init and
// cleanup around each. The kernel applies the higher of the "all" and the per-interface value: 0
// is off, 1 strict, 2 loose. Strict drops a packet whose sender would not be answered through the
// interface it came in on; loose drops it only when no route leads to the sender.
void tst_CliCheck::reversePathFilterOnAPortWithoutAddress_data()
{
    QTest::addColumn<QString>("all");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("defaultRoute");
    QTest::addColumn<bool>("warned");
    QTest::newRow("off") << "0"
                         << "0" << false << false;
    // max(0, 1) = 1, strict: the default route leads out of h0, so a sender heard on h1 fails the
    // test in spite of that route.
    QTest::newRow("strict on the port") << "0"
                                        << "1" << true << true;
    // max(1, 0) = 1: the value for all interfaces makes h1 strict although its own is 0.
    QTest::newRow("strict for all") << "1"
                                    << "0" << true << true;
    QTest::newRow("loose without a default route") << "0"
                                                   << "2" << false << true;
    // max(2, 0) = 2, loose again, but the default route leads to any sender, so there is nothing
    // to warn about.
    QTest::newRow("loose with a default route") << "2"
                                                << "0" << true << false;
}

void tst_CliCheck::reversePathFilterOnAPortWithoutAddress()
{
    QFETCH(QString, all);
    QFETCH(QString, port);
    QFETCH(bool, defaultRoute);
    QFETCH(bool, warned);
    QVERIFY2(m_lab->addVeth(m_host, "h1", m_dev, "d1"), qPrintable(m_lab->lastError()));
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            QString out;
            m_lab->ip(m_host, {"-o", "link", "show", "h1"}, &out);
            return out.contains("LOWER_UP");
        },
        10000));
    // The entry net.ipv4.conf.h1 exists only once h1 does, so this comes after addVeth. Both
    // values are written in each row, which keeps the defaults of the machine out of the result.
    QVERIFY(m_lab->run(m_host,
        {"sysctl", "-qw", "net.ipv4.conf.all.rp_filter=" + all,
            "net.ipv4.conf.h1.rp_filter=" + port}));
    // The route goes through h0 to the device's end of the first cable, never through h1; the
    // strict rows depend on that.
    if (defaultRoute)
        QVERIFY(m_lab->ip(m_host, {"route", "add", "default", "via", "10.77.0.2", "dev", "h0"}));
    const CliRun run = runCli(inHost(), {"check", "--json"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QJsonObject filter = findCheck(run.result(), "reverse-path-filter", "h1");
    // Checks both directions: the entry has to be there in the rows marked as warned and absent in
    // the others.
    QCOMPARE(!filter.isEmpty(), warned);
    if (!warned)
        return;
    // A filter in the way is a warning: "ok" is false, yet "required" is false too, which fits the
    // exit code 0 above. The default passed to toBool makes a missing "required" fail here.
    QVERIFY2(!filter.value("ok").toBool() && !filter.value("required").toBool(true)
            && filter.value("verdict").toString().contains("reverse-path filter on h1")
            && filter.value("remedy").toString().contains(
                "sudo ip addr add 192.168.1.64/24 dev h1"),
        qPrintable(run.describe()));
    const CliRun text = runCli(inHost(), {"check"});
    QVERIFY2(text.out.contains("[WARN] the kernel's reverse-path filter on h1"),
        qPrintable(text.describe()));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CliCheck)
#include "tst_clicheck.moc"
