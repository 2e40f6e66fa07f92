#include "addresslease.h"
#include "portaccess.h"
#include "privilegedhelper.h"
#include "sockethelper.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// The desktop's route to the socket helper: a user outside the group nerovia whom polkit lets
// start it (with no login session here, a rule of the test grants nobody) gets the ports, the
// probes and the temporary addresses through pkexec, and the helper becomes that user and
// keeps only what each request needs.
//
// It runs against a real system bus and polkitd, in mount, PID and network namespaces of its
// own: the bus, polkitd, the rule and the policy exist only there, and they end with the
// namespaces' first process, however the test ends. Nothing of the machine's is changed but
// the group nerovia, which an install makes too.

namespace {

constexpr char PolkitDaemon[] = "/usr/lib/polkit-1/polkitd";

QString run(const QStringList &command, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.first(), command.mid(1));
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

QString statusField(qint64 pid, const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return QString::fromLatin1(line.mid(field.size() + 1).trimmed());
    }
    return QString();
}

qint64 childOf(qint64 parent)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().split(' ').first().toLongLong();
}

} // namespace

// Started by ctest: makes the namespaces and runs the cases below inside them.
class tst_PolkitRoute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void insidePrivateNamespaces();
};

void tst_PolkitRoute::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    for (const QString &program :
        {QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/usr/bin/pkcheck"),
            QString::fromLatin1(PolkitDaemon), QStringLiteral("/usr/bin/dbus-daemon"),
            QStringLiteral("/usr/bin/dbus-send"), QStringLiteral("/usr/bin/unshare")}) {
        if (!QFile::exists(program)) {
            if (NeroviaTest::privilegedTestsRequired())
                QFAIL(qPrintable(program + " is missing (packages polkitd, pkexec, dbus)"));
            QSKIP(qPrintable(program + " is missing (packages polkitd, pkexec, dbus)"));
        }
    }
}

void tst_PolkitRoute::insidePrivateNamespaces()
{
    const QString daemonsBefore = run({"pgrep", "-x", "polkitd"});
    const bool busBefore = QFile::exists(QStringLiteral("/run/dbus/system_bus_socket"));
    QProcess inside;
    inside.setProcessChannelMode(QProcess::ForwardedChannels);
    inside.start(QStringLiteral("unshare"),
        {"--mount", "--propagation", "private", "--pid", "--fork", "--kill-child", "--mount-proc",
            "--net", "--", QCoreApplication::applicationFilePath(), "--inside"});
    QVERIFY(inside.waitForStarted());
    QVERIFY2(inside.waitForFinished(240000), "the cases inside did not end");
    QCOMPARE(inside.exitStatus(), QProcess::NormalExit);
    QVERIFY2(inside.exitCode() == 0, "a case inside the namespaces failed (see above)");
    // Nothing of it is left: no bus and no polkitd of the test outside its namespaces.
    QCOMPARE(run({"pgrep", "-x", "polkitd"}), daemonsBefore);
    QCOMPARE(QFile::exists(QStringLiteral("/run/dbus/system_bus_socket")), busBefore);
}

// Inside the namespaces: a system bus, polkitd, a rule that grants nobody, the policy for an
// installed helper; a veth pair h0/d0 without addresses.
class tst_PolkitRouteInside : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void accessIsThroughPolkit();
    void portThroughPkexec();
    void probeThroughPkexec();
    void temporaryAddressThroughPkexec();
    void withoutTheRuleNothingIsStarted();

private:
    /// The program as nobody (no group): "--as-user WHAT ARG".
    QProcess *asNobody(const QStringList &args);
    QString readLine(QProcess *p);
    bool setUpSystem();

    NeroviaTest::PrivilegedHelper m_helper;
    QTemporaryDir m_rules;
    QTemporaryDir m_actions;
    QString m_self;
    QProcess m_polkitd;
    QList<QProcess *> m_children;
};

bool tst_PolkitRouteInside::setUpSystem()
{
    // The policy as the package installs it, for the helper of this test.
    QFile in(QStringLiteral(NEROVIA_POLKIT_POLICY_TEMPLATE));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray policy = in.readAll();
    policy.replace("@NEROVIA_HELPER_PATH@", QFile::encodeName(m_helper.helperPath()));
    for (const QString &name :
        QDir(QStringLiteral("/usr/share/polkit-1/actions")).entryList(QDir::Files))
        QFile::copy(
            QStringLiteral("/usr/share/polkit-1/actions/") + name, m_actions.filePath(name));
    QFile out(m_actions.filePath(CPortAccess::polkitAction() + QStringLiteral(".policy")));
    if (!out.open(QIODevice::WriteOnly) || out.write(policy) != policy.size())
        return false;
    out.close();
    QFile rule(m_rules.filePath(QStringLiteral("50-nerovia-test.rules")));
    if (!rule.open(QIODevice::WriteOnly))
        return false;
    rule.write("polkit.addRule(function(action, subject) {\n"
               "    if (action.id == \""
        + CPortAccess::polkitAction().toLatin1()
        + "\" && subject.user == \"nobody\")\n"
          "        return polkit.Result.YES;\n"
          "});\n");
    rule.close();
    int rc = 0;
    const QString out2
        = run({"sh", "-c",
                  "set -e; chmod 755 \"$1\"; chown -R polkitd \"$2\"; chmod 700 \"$2\";"
                  " mount -t tmpfs tmpfs /run/dbus;"
                  " mount --bind \"$1\" /usr/share/polkit-1/actions;"
                  " mount --bind \"$2\" /etc/polkit-1/rules.d;"
                  " dbus-daemon --system --fork;"
                  " ip link set lo up;"
                  " ip link add h0 type veth peer name d0;"
                  " ip link set h0 up; ip link set d0 up",
                  "sh", m_actions.path(), m_rules.path()},
            &rc);
    if (rc != 0) {
        qWarning().noquote() << out2;
        return false;
    }
    m_polkitd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // It becomes the user polkitd itself.
    m_polkitd.start(QString::fromLatin1(PolkitDaemon), {"--no-debug"});
    return NeroviaTest::waitFor(
        [] {
            return run({"dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                           "string:org.freedesktop.PolicyKit1"})
                .contains("boolean true");
        },
        20000);
}

void tst_PolkitRouteInside::initTestCase()
{
    QVERIFY(m_rules.isValid() && m_actions.isValid());
    QVERIFY2(m_helper.install(NEROVIA_SOCKET_HELPER_BUILT, NEROVIA_SETUP_PRIVILEGES),
        qPrintable(m_helper.lastError()));
    m_self = m_helper.addProgram(QCoreApplication::applicationFilePath());
    QVERIFY(!m_self.isEmpty());
    QVERIFY2(setUpSystem(), "no system bus with polkitd");
}

void tst_PolkitRouteInside::cleanupTestCase()
{
    for (QProcess *p : std::as_const(m_children)) {
        p->kill();
        p->waitForFinished(5000);
        delete p;
    }
    m_polkitd.kill();
    m_polkitd.waitForFinished(5000);
    // The bus and every other process of the namespaces end with this one, the first.
}

QProcess *tst_PolkitRouteInside::asNobody(const QStringList &args)
{
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEROVIA_SOCKET_HELPER", m_helper.helperPath());
    p->setProcessEnvironment(env);
    p->start(QStringLiteral("setpriv"),
        QStringList {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", "--",
            m_self, "--as-user"}
            + args);
    m_children.append(p);
    return p;
}

QString tst_PolkitRouteInside::readLine(QProcess *p)
{
    if (!NeroviaTest::waitFor(
            [&] { return p->canReadLine() || p->state() == QProcess::NotRunning; }, 20000))
        return QString();
    return QString::fromLocal8Bit(p->readLine()).trimmed();
}

void tst_PolkitRouteInside::accessIsThroughPolkit()
{
    QProcess *p = asNobody({"access"});
    const QString line = readLine(p);
    QVERIFY2(line.startsWith("HelperPolkit leases"), qPrintable(line + p->readAllStandardError()));
    QVERIFY2(line.contains("desktop's authorization (polkit)"), qPrintable(line));
}

void tst_PolkitRouteInside::portThroughPkexec()
{
    QProcess *p = asNobody({"udp", "h0"});
    const QString line = readLine(p);
    QVERIFY2(
        line == "socket bound 0.0.0.0:67 uid 65534", qPrintable(line + p->readAllStandardError()));
}

void tst_PolkitRouteInside::probeThroughPkexec()
{
    QProcess *p = asNobody({"probe", "lo"});
    const QString line = readLine(p);
    QVERIFY2(line.startsWith("busy 127.0.0.1"), qPrintable(line + p->readAllStandardError()));
}

void tst_PolkitRouteInside::temporaryAddressThroughPkexec()
{
    QString before;
    before = run({"ip", "-4", "addr", "show"}) + run({"ip", "-4", "route", "show", "table", "all"});
    QProcess *p = asNobody({"lease", "h0"});
    const QString line = readLine(p);
    QVERIFY2(
        line == "held 10.213.0.1/24 SocketHelper", qPrintable(line + p->readAllStandardError()));
    // pkexec became the helper: it runs as the user, with CAP_NET_ADMIN alone permitted and
    // nothing in effect while it holds the address.
    const qint64 helper = childOf(p->processId());
    QVERIFY(helper > 0);
    QCOMPARE(statusField(helper, "Uid").section('\t', 0, 0), QStringLiteral("65534"));
    QCOMPARE(statusField(helper, "Uid").section('\t', 1, 1), QStringLiteral("65534"));
    QCOMPARE(statusField(helper, "CapPrm"), QStringLiteral("0000000000001000"));
    QCOMPARE(statusField(helper, "CapEff"), QStringLiteral("0000000000000000"));
    QCOMPARE(statusField(helper, "CapBnd"), QStringLiteral("0000000000003400"));
    QVERIFY(run({"ip", "-4", "addr", "show", "dev", "h0"}).contains("10.213.0.1/24"));
    // Killed: the address goes with it.
    p->kill();
    QVERIFY(p->waitForFinished(5000));
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            return run({"ip", "-4", "addr", "show"})
                + run({"ip", "-4", "route", "show", "table", "all"})
                == before;
        },
        2000));
}

void tst_PolkitRouteInside::withoutTheRuleNothingIsStarted()
{
    // With no session, the policy's defaults let nobody start it: the rule was the way.
    QVERIFY(QFile::remove(m_rules.filePath(QStringLiteral("50-nerovia-test.rules"))));
    QString line;
    QVERIFY2(NeroviaTest::waitFor(
                 [&] {
                     QProcess *p = asNobody({"access"});
                     line = readLine(p);
                     return line.startsWith("NoRoute");
                 },
                 20000),
        qPrintable(line));
    QVERIFY2(line.contains("sudo usermod -aG nerovia nobody"), qPrintable(line));
    QProcess *p = asNobody({"udp", "h0"});
    const QString refused = readLine(p);
    QVERIFY2(refused.startsWith("no socket"), qPrintable(refused));
}

// "--as-user WHAT ARG", run as nobody: what the program gets, one line.
static int asUser(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray what = argv[2];
    const QByteArray port = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    if (what == "access") {
        const CPortAccess access = CPortAccess::query();
        std::printf("%s leases %d %s %s\n",
            QMetaEnum::fromType<CPortAccess::Route>().valueToKey(access.route()),
            int(access.canLeaseAddresses()), qPrintable(access.description()),
            qPrintable(access.remedy()));
    } else if (what == "udp") {
        const CSocketHelper::Result r = CSocketHelper::openUdp(67, port);
        if (r.fd < 0) {
            std::printf("no socket %s\n", qPrintable(CSocketHelper::remedy(r)));
            return 1;
        }
        sockaddr_in local = {};
        socklen_t len = sizeof local;
        ::getsockname(r.fd, reinterpret_cast<sockaddr *>(&local), &len);
        std::printf("socket bound 0.0.0.0:%d uid %u\n", ntohs(local.sin_port), ::getuid());
    } else if (what == "probe") {
        const CSocketHelper::Result r
            = CSocketHelper::exchange({CSocketHelper::probeRequest(0x7F000001u, port, 1000)});
        std::printf("%s\n",
            r.status == CSocketHelper::Answered ? r.answer.constData()
                                                : qPrintable(CSocketHelper::remedy(r)));
    } else if (what == "lease") {
        CAddressLease lease;
        if (!lease.acquire(QString::fromLatin1(port))) {
            std::printf("refused %s\n", qPrintable(lease.errorString()));
            return 1;
        }
        std::printf("held %s %s\n", qPrintable(lease.address().toString(true)),
            QMetaEnum::fromType<CAddressLease::Holder>().valueToKey(lease.holder()));
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) { }
    }
    std::fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--as-user") == 0)
        return asUser(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--inside") == 0) {
        QCoreApplication app(argc, argv);
        tst_PolkitRouteInside test;
        QTEST_SET_MAIN_SOURCE_PATH
        return QTest::qExec(&test, 1, argv);
    }
    QCoreApplication app(argc, argv);
    tst_PolkitRoute test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_polkitroute.moc"
