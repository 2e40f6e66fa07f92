#include "clirunner.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// upgrade and recover beside a real DHCP server, as a desktop runs one for its virtual
// machines: dnsmasq --bind-dynamic holds the BOOTP port on the wildcard address tied to its
// interface. The host namespace has two links: h0 to the emulated device (10.79.0.0/24), h1 to
// another network (10.80.0.0/24). dnsmasq on h1 keeps nothing from the device on h0; dnsmasq on
// h0 stops it before the device is touched, naming the holder.
class tst_CliPorts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dhcpServerOnAnotherInterface_data();
    void dhcpServerOnAnotherInterface();
    void dhcpServerOnTheDevicesInterface_data();
    void dhcpServerOnTheDevicesInterface();
    void recoverBesideADhcpServerRefuses();
    void unheardBootLoaderNamesTheHolder();

private:
    bool startSim(const QStringList &args);
    QProcess *startDnsmasq(const QString &intf, const QString &range);
    bool waitForBootpPort();
    QList<QJsonObject> events(const QString &event) const
    {
        return NeroviaTest::emulatorEvents(m_dir->filePath("sim.jsonl"), event);
    }
    QStringList inHost() const
    {
        return {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec", m_host};
    }

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_host;
    QString m_dev;
    QString m_image;
};

void tst_CliPorts::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    if (NeroviaTest::dnsmasqProgram().isEmpty()) {
        if (NeroviaTest::privilegedTestsRequired())
            QFAIL("dnsmasq is missing (package dnsmasq-base)");
        QSKIP("dnsmasq is missing (package dnsmasq-base)");
    }
}

void tst_CliPorts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(m_lab->addHostAndDevice(QString(), "10.79.0.1/24", "10.79.0.2/24", &m_host, &m_dev),
        qPrintable(m_lab->lastError()));
    const QString lan = m_lab->addNamespace("lan");
    QVERIFY2(
        !lan.isEmpty() && m_lab->addVeth(m_host, "h1", lan, "l0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, "h1", "10.80.0.1/24"));
    m_image = NeroviaTest::writeImage(
        m_dir->filePath("image.bin"), {"--image-version", "6.0.1.4.0", "--image-size", "65536"});
    QVERIFY(!m_image.isEmpty());
}

void tst_CliPorts::cleanup()
{
    m_lab.reset();
    m_dir.reset();
}

bool tst_CliPorts::startSim(const QStringList &args)
{
    QProcess *sim = m_lab->start(m_dev,
        QStringList {
            NEROVIA_DEVSIM_PATH, "--interface", "d0", "--log", m_dir->filePath("sim.jsonl")}
            + NeroviaTest::fastEmulatorTiming() + args);
    return NeroviaTest::waitFor(
               [&] { return sim->state() == QProcess::NotRunning || !events("ready").isEmpty(); },
               10000)
        && sim->state() != QProcess::NotRunning;
}

QProcess *tst_CliPorts::startDnsmasq(const QString &intf, const QString &range)
{
    return m_lab->start(m_host,
        {NeroviaTest::dnsmasqProgram(), "--keep-in-foreground", "--conf-file=/dev/null", "--port=0",
            "--bind-dynamic", "--interface=" + intf, "--dhcp-range=" + range,
            "--dhcp-leasefile=" + m_dir->filePath("leases"), "--pid-file=", "--user=root"});
}

bool tst_CliPorts::waitForBootpPort()
{
    return NeroviaTest::waitFor(
        [&] {
            QString table;
            m_lab->run(m_host, {"cat", "/proc/net/udp"}, &table);
            return table.contains(":0043 ");
        },
        10000);
}

void tst_CliPorts::dhcpServerOnAnotherInterface_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("upgrade") << "upgrade";
    QTest::newRow("recover") << "recover";
}

void tst_CliPorts::dhcpServerOnAnotherInterface()
{
    QFETCH(QString, command);
    QVERIFY(startDnsmasq("h1", "10.80.0.100,10.80.0.150,1h"));
    QVERIFY2(waitForBootpPort(), "dnsmasq did not open port 67");
    const bool recover = command == "recover";
    QVERIFY2(
        startSim(recover ? QStringList {"--bootloader", "--id-prefix", "BOOT"} : QStringList()),
        "the emulator did not start");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", m_dir->filePath("xdg"));
    const CliRun run = runCli(inHost(),
        {command, recover ? "BOOT0001" : "NVSIM0001", m_image, "--json", "--timeout", "20"}, 120000,
        env);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QList<QJsonObject> flashed = events("flashed");
    QCOMPARE(flashed.size(), 1);
    QCOMPARE(flashed.first().value("build").toString(), QString("6.0.1.4.0"));
    // The device got its address on its own network, from us.
    const QList<QJsonObject> replies = events("bootp_reply");
    QVERIFY(!replies.isEmpty());
    QVERIFY2(replies.last().value("yiaddr").toString().startsWith("10.79.0."),
        qPrintable(run.describe()));
}

void tst_CliPorts::dhcpServerOnTheDevicesInterface_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("one device") << QStringList {"NVSIM0001"};
    // None of them could start: the run says so with exit code 5.
    QTest::newRow("two devices") << QStringList {"NVSIM0001", "NVSIM0002"};
}

void tst_CliPorts::dhcpServerOnTheDevicesInterface()
{
    QFETCH(QStringList, ids);
    QVERIFY(startDnsmasq("h0", "10.79.0.100,10.79.0.150,1h"));
    QVERIFY2(waitForBootpPort(), "dnsmasq did not open port 67");
    QVERIFY2(startSim({"--count", QString::number(ids.size())}), "the emulator did not start");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", m_dir->filePath("xdg"));
    const CliRun run = runCli(inHost(),
        QStringList {"upgrade"} + ids + QStringList {m_image, "--parallel", "2", "--timeout", "20"},
        120000, env);
    QVERIFY2(run.finished && run.exitCode == 5, qPrintable(run.describe()));
    for (const QString &id : std::as_const(ids)) {
        const QByteArray told = id.toUtf8()
            + ": cannot answer its bootloader on h0: port 67 on h0 is held by dnsmasq (pid ";
        QVERIFY2(run.err.contains(told), qPrintable(run.describe()));
    }
    QVERIFY2(run.err.contains("stop that program while upgrading, or connect the device to "
                              "another interface"),
        qPrintable(run.describe()));
    // No device was sent into its bootloader, and nothing was saved for it.
    for (const QJsonObject &e : events("request"))
        QVERIFY2(!e.value("cmd").toString().contains("upgrade"), qPrintable(run.describe()));
    QVERIFY(events("bootloader_started").isEmpty());
    QVERIFY(!QFileInfo::exists(m_dir->filePath("xdg/nerovia-upgrade-wizard/backups")));
}

// dnsmasq lets the bootloader be heard on its interface (it shares the port), but the download
// would not get the device's requests alone: recover refuses it there, before it answers.
void tst_CliPorts::recoverBesideADhcpServerRefuses()
{
    QVERIFY(startDnsmasq("h0", "10.79.0.100,10.79.0.150,1h"));
    QVERIFY2(waitForBootpPort(), "dnsmasq did not open port 67");
    QVERIFY2(startSim({"--bootloader", "--id-prefix", "BOOT"}), "the emulator did not start");
    const CliRun run = runCli(inHost(), {"recover", "BOOT0001", m_image, "--timeout", "20"});
    QVERIFY2(run.finished && run.exitCode == 5, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("cannot answer its bootloader on h0: port 67 on h0 is held by "
                              "dnsmasq (pid "),
        qPrintable(run.describe()));
    QVERIFY(events("tftp_start").isEmpty());
}

// A program that holds the BOOTP port on the device's interface alone (no sharing) keeps the
// bootloader from being heard there; the search goes on elsewhere and then names the holder.
void tst_CliPorts::unheardBootLoaderNamesTheHolder()
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty()) {
        if (NeroviaTest::privilegedTestsRequired())
            QFAIL("socat is missing");
        QSKIP("socat is missing");
    }
    QVERIFY(m_lab->start(m_host, {socat, "-u", "UDP-RECV:67,so-bindtodevice=h0", "-"}));
    QVERIFY2(waitForBootpPort(), "socat did not open port 67");
    QVERIFY2(startSim({"--bootloader", "--id-prefix", "BOOT"}), "the emulator did not start");
    const CliRun run = runCli(inHost(), {"recover", "BOOT0001", m_image, "--timeout", "3"});
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("no bootloader of BOOT0001 heard within 3 s")
            && run.err.contains("bootloaders are not heard everywhere: port 67 on h0 is held by "
                                "socat (pid "),
        qPrintable(run.describe()));
    QVERIFY(events("bootp_reply").isEmpty());
}

QTEST_GUILESS_MAIN(tst_CliPorts)

#include "tst_cliports.moc"
