/*
 * Installs a copy of nerovia-cli and its socket helper under a temporary prefix, runs the setup
 * script on it, then runs the program as uid 65534 with or without the helper's group. Before a
 * test body starts, init() has built the installation, two linked namespaces and an image. The
 * body starts the emulator through startDevice() where it needs one, runs the program through
 * runAsNobody() and judges the exit code, the output, the sampled capabilities and the emulator's
 * event log. The order in init() matters: the setup script needs the helper in place, and the
 * tests need the group id that exists after it.
 */
#include "clirunner.h"
#include "emulatorlog.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>

// nerovia-cli installed as a user gets it: the program without capabilities, the socket helper
// beside it with its group, mode and capabilities, run by an unprivileged user in the
// "host" namespace (10.78.0.1/24 on h0) against an emulated bootloader in "dev".

namespace {

// Mode 0755. Root creates the files here but uid 65534 has to reach them.
const QFile::Permissions OpenToAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Returns standard output followed by standard error, trimmed. The exit status is not passed on,
// so callers judge a command by its text; one that does not start gives an empty string.
QString run(const QStringList &command)
{
    QProcess p;
    p.start(command.first(), command.mid(1));
    p.waitForFinished(20000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

class tst_CliPrivilege : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void capabilitiesOnlyOnTheHelper();
    void recoverAsGroupMember();
    void outsideTheGroupIsToldHowToJoin_data();
    void outsideTheGroupIsToldHowToJoin();
    void checkAsGroupMember();
    void checkOutsideTheGroup();

private:
    bool startBootloader() { return startDevice({"--bootloader", "--id-prefix", "BOOT"}); }
    bool startDevice(const QStringList &args);
    /// Runs the installed nerovia-cli in the host namespace as nobody, with the given
    /// supplementary groups; samples the program's effective capabilities while it runs.
    CliRun runAsNobody(const QStringList &groups, const QStringList &args, QStringList *capEff);
    QList<QJsonObject> events(const QString &event) const;

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_host, m_dev, m_cli, m_helper, m_image;
    // Read from the group database once the setup script has run; handed to setpriv as the
    // supplementary group that admits a user to the helper.
    gid_t m_gid = 0;
};

// setpriv changes the user and getcap reads file capabilities. Their absence fails the test here,
// because an absent getcap would otherwise give the same empty text as a program without
// capabilities.
void tst_CliPrivilege::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    QVERIFY2(!QStandardPaths::findExecutable("setpriv").isEmpty(), "setpriv is missing");
    QVERIFY2(!QStandardPaths::findExecutable("getcap").isEmpty(), "getcap is missing");
}

void tst_CliPrivilege::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // QTemporaryDir creates its directory for the owner alone (0700), which would keep uid 65534
    // from anything below it.
    QVERIFY(QFile::setPermissions(m_dir->path(), OpenToAll));
    // The install layout: PREFIX/bin/nerovia-cli, the module of its commands under
    // PREFIX/lib and the helper under PREFIX/libexec.
    const QString bin = m_dir->filePath(NEROVIA_INSTALL_BINDIR);
    const QString libexec = m_dir->filePath(NEROVIA_INSTALL_LIBEXECDIR "/nerovia-upgrade-wizard");
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(libexec));
    m_cli = installCliCopy(m_dir->path(), NEROVIA_INSTALL_BINDIR);
    QVERIFY(!m_cli.isEmpty());
    m_helper = libexec + "/nerovia-socket-helper";
    QVERIFY(QFile::copy(NEROVIA_SOCKET_HELPER_BUILT, m_helper));
    // mkpath() follows the umask, so the modes are set explicitly. The helper is left out of this
    // list: its mode and group are the setup script's work, which capabilitiesOnlyOnTheHelper()
    // checks.
    for (const QString &path : {m_dir->filePath(NEROVIA_INSTALL_BINDIR),
             m_dir->filePath(NEROVIA_INSTALL_LIBEXECDIR), libexec, m_cli})
        QVERIFY(QFile::setPermissions(path, OpenToAll));
    const QString setup
        = run({"sh", NEROVIA_SETUP_PRIVILEGES, m_dir->path(), NEROVIA_INSTALL_LIBEXECDIR});
    QVERIFY2(setup.contains("mode 0750"), qPrintable(setup));
    // getgrnam() returns a pointer to static storage that a later call may overwrite, so the id is
    // copied out straight away.
    const group *g = ::getgrnam("nerovia");
    QVERIFY2(g, "the setup did not create the group nerovia");
    m_gid = g->gr_gid;

    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    m_dev = m_lab->addNamespace(QStringLiteral("dev"));
    QVERIFY2(!m_host.isEmpty() && !m_dev.isEmpty(), qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addVeth(m_host, "h0", m_dev, "d0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, "h0", "10.78.0.1/24"));
    QVERIFY(m_lab->addAddress(m_dev, "d0", "10.78.0.2/24"));
    // No ICMP datagram sockets for anybody: the helper probes the addresses.
    QVERIFY(m_lab->run(m_host, {"sysctl", "-qw", "net.ipv4.ping_group_range=1 0"}));

    m_image = m_dir->filePath("image.bin");
    QProcess write;
    write.start(NEROVIA_DEVSIM_PATH,
        {"--interface", "lo", "--write-image", m_image, "--image-version", "6.0.1.4.0",
            "--image-size", "150000"});
    QVERIFY(write.waitForFinished(10000) && write.exitCode() == 0);
    // Written by root, read later by the program as uid 65534.
    QVERIFY(QFile::setPermissions(m_image, OpenToAll));
}

void tst_CliPrivilege::cleanup()
{
    // The lab goes first: the emulator started through it logs into the directory that is removed
    // next.
    m_lab.reset();
    m_dir.reset();
}

bool tst_CliPrivilege::startDevice(const QStringList &args)
{
    // The emulator's shortest timings: what is checked here is who holds which socket, not
    // the device's pace.
    QProcess *sim = m_lab->start(m_dev,
        QStringList {
            NEROVIA_DEVSIM_PATH, "--interface", "d0", "--log", m_dir->filePath("boot.jsonl")}
            + NeroviaTest::fastEmulatorTiming() + args);
    // Waiting for either outcome lets an emulator that exits at once fail without using up the 10
    // s; the state is then asked again to tell the two apart.
    return NeroviaTest::waitFor(
               [&] { return sim->state() == QProcess::NotRunning || !events("ready").isEmpty(); },
               10000)
        && sim->state() != QProcess::NotRunning;
}

QList<QJsonObject> tst_CliPrivilege::events(const QString &event) const
{
    return NeroviaTest::emulatorEvents(m_dir->filePath("boot.jsonl"), event);
}

// Chains ip netns exec, setpriv and the program, then polls /proc about every 100 ms until the
// process ends. Each sample of the effective capability mask is appended to capEff, so a short run
// can leave that list empty.
CliRun tst_CliPrivilege::runAsNobody(
    const QStringList &groups, const QStringList &args, QStringList *capEff)
{
    QStringList command {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec", m_host, "setpriv",
        "--reuid=65534", "--regid=65534"};
    // setpriv refuses to change the primary group unless it is also told what to do with the
    // supplementary ones, so one of the two options is passed in either case.
    command << (groups.isEmpty() ? QStringList {"--clear-groups"}
                                 : QStringList {"--groups=" + groups.join(',')});
    command << "--inh-caps=-all"
            << "--" << m_cli;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_dir->path());
    // Turns on the debug lines about the helper's sockets and answers that recoverAsGroupMember()
    // looks for in standard error.
    env.insert("QT_LOGGING_RULES", "nerovia.net.sockethelper.debug=true");
    // A value set in the tester's own environment must not reach the program.
    env.remove("NEROVIA_SOCKET_HELPER");
    p.setProcessEnvironment(env);
    p.start(command.first(), command.mid(1) + args);
    CliRun r;
    if (!p.waitForStarted())
        return r;
    // ip and setpriv replace themselves by the program: the same process, once it is ours.
    const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
    // The kernel cuts this name to 15 characters; nerovia-cli has 11 and arrives whole.
    const QString comm = QStringLiteral("/proc/%1/comm").arg(p.processId());
    while (!p.waitForFinished(100)) {
        QFile c(comm);
        // Until the name changes, the process is still ip or setpriv, started with root's
        // capabilities; a sample taken then would say nothing about the program.
        if (!c.open(QIODevice::ReadOnly) || c.readAll().trimmed() != "nerovia-cli")
            continue;
        QFile s(status);
        if (!s.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : s.readAll().split('\n')) {
            // "CapEff:" is 7 characters long; what follows is a tab and 16 hexadecimal digits.
            if (line.startsWith("CapEff:"))
                capEff->append(QString::fromLatin1(line.mid(7).trimmed()));
        }
        // waitForFinished() also returns false for a process that is no longer running, so the
        // state has to end the loop here.
        if (p.state() == QProcess::NotRunning)
            break;
    }
    r.finished = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void tst_CliPrivilege::capabilitiesOnlyOnTheHelper()
{
    QCOMPARE(run({"getcap", m_cli}), QString());
    QCOMPARE(
        run({"getcap", m_helper}), m_helper + " cap_net_bind_service,cap_net_admin,cap_net_raw=ep");
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(m_helper).constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(0));
    QCOMPARE(st.st_gid, m_gid);
    // The mask 07777 drops the file type and keeps the set-user-ID, set-group-ID and sticky bits,
    // so the comparison also proves that none of those is set.
    QCOMPARE(st.st_mode & 07777, mode_t(0750));
}

void tst_CliPrivilege::recoverAsGroupMember()
{
    QVERIFY(startBootloader());
    QStringList capEff;
    const CliRun run = runAsNobody({QString::number(m_gid)},
        {"recover", "BOOT0001", m_image, "--json", "--timeout", "60"}, &capEff);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(run.result().value("build").toString(), QString("6.0.1.4.0"));
    // The program itself never held a capability; the helper opened the ports for it and
    // probed the addresses.
    QVERIFY2(!capEff.isEmpty(), "the program's status was never read");
    // Sixteen zeros are an empty 64-bit mask.
    for (const QString &caps : std::as_const(capEff))
        QCOMPARE(caps, QString("0000000000000000"));
    // The searched text is what qDebug prints for a string list, for example: socket from
    // "<helper>" for QList("udp 67 h0". Both the BOOTP and the TFTP port must have come from the
    // helper at its installed path.
    for (const char *request : {"\"udp 67 h0\"", "\"udp 69 h0\""})
        QVERIFY2(run.err.contains(QByteArray("socket from \"") + QFile::encodeName(m_helper)
                     + "\" for QList(" + request),
            qPrintable(run.describe()));
    QVERIFY2(run.err.contains(QByteArray("answer from \"") + QFile::encodeName(m_helper)
                 + "\" for QList(\"probe 10.78.0.2 h0 50\") : \"busy 10.78.0.2"),
        qPrintable(run.describe()));
    QVERIFY(!events("flashed").isEmpty());
}

void tst_CliPrivilege::outsideTheGroupIsToldHowToJoin_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("device");
    QTest::newRow("recover") << "recover"
                             << "BOOT0001";
    // Told before the device leaves its operational software: it would wait in its
    // bootloader for a host that cannot answer it.
    QTest::newRow("upgrade") << "upgrade"
                             << "NVSIM0001";
}

void tst_CliPrivilege::outsideTheGroupIsToldHowToJoin()
{
    QFETCH(QString, command);
    QFETCH(QString, device);
    // upgrade needs a device running its operational software, recover one that already waits in
    // its bootloader.
    QVERIFY(command == "upgrade" ? startDevice({}) : startBootloader());
    QStringList capEff;
    // An empty group list makes runAsNobody() pass --clear-groups, so the helper's mode 0750 shuts
    // the user out.
    const CliRun run = runAsNobody({}, {command, device, m_image, "--timeout", "20"}, &capEff);
    QVERIFY2(run.finished && run.exitCode == 5, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("only members of the group nerovia")
            && run.err.contains("sudo usermod -aG nerovia nobody"),
        qPrintable(run.describe()));
    QVERIFY(events("address").isEmpty());
    for (const QJsonObject &e : events("request"))
        QVERIFY2(!e.value("cmd").toString().contains("upgrade"), qPrintable(run.describe()));
    // A device started in its operational software must not have logged a change to another state.
    if (command == "upgrade") {
        for (const QJsonObject &e : events("state"))
            QVERIFY2(e.value("to").toString() == "operational", qPrintable(run.describe()));
    }
    QString sockets;
    // Lists all UDP and raw sockets of the host namespace without a header line, so empty output
    // means that the run left none open.
    QVERIFY(m_lab->run(m_host, {"ss", "-H", "-a", "-n", "-u", "-w"}, &sockets));
    QCOMPARE(sockets.trimmed(), QString());
}

void tst_CliPrivilege::checkAsGroupMember()
{
    QStringList capEff;
    const CliRun run = runAsNobody({QString::number(m_gid)}, {"check", "--json"}, &capEff);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QJsonObject helper = findCheck(run.result(), "socket-helper", m_helper);
    QVERIFY2(helper.value("ok").toBool()
            && helper.value("verdict").toString().contains("is set up and answers"),
        qPrintable(run.describe()));
    QVERIFY2(findCheck(run.result(), "bootp-port", "0.0.0.0:67@h0")
                 .value("verdict")
                 .toString()
                 .contains("through the socket helper"),
        qPrintable(run.describe()));
    QVERIFY(findCheck(run.result(), "tftp-port", "10.78.0.1:69").value("ok").toBool());
    // init() closed ICMP datagram sockets to everybody, which leaves the helper as the way to
    // probe.
    QVERIFY2(findCheck(run.result(), "icmp", QString())
                 .value("verdict")
                 .toString()
                 .contains("probes through the socket helper"),
        qPrintable(run.describe()));
    // check can end before the first sample is taken; the list is then empty and there is nothing
    // to compare.
    for (const QString &caps : std::as_const(capEff))
        QCOMPARE(caps, QString("0000000000000000"));
}

void tst_CliPrivilege::checkOutsideTheGroup()
{
    QStringList capEff;
    const CliRun run = runAsNobody({}, {"check", "--json"}, &capEff);
    QVERIFY2(run.finished && run.exitCode == 5, qPrintable(run.describe()));
    const QJsonObject helper = findCheck(run.result(), "socket-helper", m_helper);
    // The helper is still found at its path; what fails is its use, and the remedy names the
    // command that would admit this user.
    QVERIFY2(!helper.value("ok").toBool()
            && helper.value("remedy").toString().contains("sudo usermod -aG nerovia nobody"),
        qPrintable(run.describe()));
    const QJsonObject bootp = findCheck(run.result(), "bootp-port", "0.0.0.0:67@h0");
    QVERIFY2(!bootp.value("ok").toBool()
            && bootp.value("remedy").toString().contains("only members of the group nerovia"),
        qPrintable(run.describe()));
}

QTEST_GUILESS_MAIN(tst_CliPrivilege)
#include "tst_cliprivilege.moc"
