/*
 * Checks how the wizard deals with UDP ports 67 and 69 when another program holds them or the user
 * may not open them. init() builds three network namespaces for each test and enters the host's,
 * where three of the tests then start a real dnsmasq. The tests call startupChecks(), which may
 * refuse the start or leave remarks on the wizard, and CDownloadPorts::blocker(), which answers
 * for the one interface a device is on. judge() feeds made-up port states straight to the
 * decision, so its rows need no server.
 */
#include "appproperties.h"
#include "diagnosticlog.h"
#include "downloadports.h"
#include "ipmonitor.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pagediscoverimpl.h"
#include "testsupport.h"
#include "wizardlaunch.h"
#include "wizardtestsupport.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using WizardTest::BoxAnswerer;

// The download ports as a desktop has them: a real dnsmasq holding BOOTP and TFTP on another
// interface (a virtual machines' bridge), on every interface, and a user who may not open
// them at all. The wizard's host runs in a namespace of its own with two links: h0 to the
// device's network, h1 to another one.
class tst_LaunchPorts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once, and init() and cleanup() around each test, for judge()
    // around each of its rows.
    void initTestCase();
    void init();
    void cleanup();
    void dhcpServerOnAnotherInterfaceIsARemark();
    void dhcpServerOnEveryInterfaceRefusesNamingIt();
    void heldPortOnTheDevicesInterfaceStopsTheOverview();
    void userOutsideTheGroupGetsTheWizard();
    void judge_data();
    void judge();

private:
    QProcess *startDnsmasq(const QStringList &interfaces);
    CNeroviaDev deviceOn(const QString &ifName) const;
    QList<CIpInterface> hostInterfaces() const;

    // Made anew by init() and released by cleanup(), whereas m_dir serves the whole run: it holds
    // the warning log, dnsmasq's leases and the helper file.
    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QTemporaryDir m_dir;
};

void tst_LaunchPorts::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    if (NeroviaTest::dnsmasqProgram().isEmpty()) {
        // A machine that must run the privileged tests fails here instead of skipping; either way
        // none of the test functions runs.
        if (NeroviaTest::privilegedTestsRequired())
            QFAIL("dnsmasq is missing (package dnsmasq-base)");
        QSKIP("dnsmasq is missing (package dnsmasq-base)");
    }
    QVERIFY(m_dir.isValid());
    QVERIFY(CDiagnosticLog::openWarningLog(m_dir.filePath(QStringLiteral("warnings.log"))));
}

void tst_LaunchPorts::init()
{
    WizardTest::clearProperties();
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    const QString dev = m_lab->addNamespace(QStringLiteral("dev"));
    const QString lan = m_lab->addNamespace(QStringLiteral("lan"));
    QVERIFY2(!m_host.isEmpty() && !dev.isEmpty() && !lan.isEmpty(), qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addVeth(m_host, QStringLiteral("h0"), dev, QStringLiteral("d0")),
        qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addVeth(m_host, QStringLiteral("h1"), lan, QStringLiteral("l0")),
        qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("h0"), QStringLiteral("10.81.0.1/24")));
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("h1"), QStringLiteral("10.82.0.1/24")));
    // Comes last, once both links have addresses, so that the checks and hostInterfaces() meet the
    // host's h0 and h1.
    QVERIFY(m_lab->enter(m_host));
}

void tst_LaunchPorts::cleanup()
{
    // The check for open windows comes last, because a failing QVERIFY2 returns at once and would
    // skip the cleaning up.
    m_lab.reset();
    WizardTest::clearProperties();
    QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a window was left open");
}

// dnsmasq as a desktop runs it for a bridge: DHCP on the wildcard address tied to each of its
// interfaces (--bind-dynamic), TFTP on the interfaces' addresses.
QProcess *tst_LaunchPorts::startDnsmasq(const QStringList &interfaces)
{
    // An empty configuration file keeps the system's settings out, and port 0 turns the DNS
    // service off, leaving DHCP and TFTP. Staying in the foreground keeps the server the process
    // that m_lab started.
    QStringList args {NeroviaTest::dnsmasqProgram(), QStringLiteral("--keep-in-foreground"),
        QStringLiteral("--conf-file=/dev/null"), QStringLiteral("--port=0"),
        QStringLiteral("--bind-dynamic"), QStringLiteral("--enable-tftp"),
        QStringLiteral("--tftp-root=") + m_dir.path(),
        QStringLiteral("--dhcp-leasefile=") + m_dir.filePath(QStringLiteral("leases")),
        QStringLiteral("--pid-file="), QStringLiteral("--user=root")};
    for (const QString &intf : interfaces) {
        args << QStringLiteral("--interface=") + intf;
        const QString net
            = intf == QLatin1String("h0") ? QStringLiteral("10.81.0") : QStringLiteral("10.82.0");
        args << QStringLiteral("--dhcp-range=%1.100,%1.150,1h").arg(net);
    }
    QProcess *server = m_lab->start(m_host, args);
    // The server opens its ports some time after it starts, and a check made before then would
    // find them free. Null tells the caller that it did not start or did not open both.
    if (!server || !NeroviaTest::waitForUdpPort(QString(), 67)
        || !NeroviaTest::waitForUdpPort(QString(), 69))
        return nullptr;
    return server;
}

CNeroviaDev tst_LaunchPorts::deviceOn(const QString &ifName) const
{
    CNeroviaDev device = WizardTest::operationalDevice();
    for (const CIpInterface &intf : hostInterfaces()) {
        if (intf.adapterName() == ifName)
            device.setInterface(intf);
    }
    return device;
}

QList<CIpInterface> tst_LaunchPorts::hostInterfaces() const
{
    const CIpMonitor monitor;
    return CIpMonitor::hostConfig().interfaces();
}

void tst_LaunchPorts::dhcpServerOnAnotherInterfaceIsARemark()
{
    QVERIFY2(startDnsmasq({QStringLiteral("h1")}), "dnsmasq did not open its ports");
    CApplication::instance()->setProperty(AppProperty::GuiTest, QStringLiteral("1"));
    CMyWizard wizard;
    bool passed = false;
    {
        // The texts stay empty only if no message box came up; they are checked before passed so
        // that a failure shows what the box said.
        BoxAnswerer answerer {QMessageBox::Ok};
        passed = ::startupChecks(&wizard, hostInterfaces());
        QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
    }
    QVERIFY(passed);
    const QString warnings = wizard.portWarnings().join(QLatin1Char('\n'));
    QVERIFY2(warnings.contains(QStringLiteral("port 67 on h1 is held by dnsmasq (pid "))
            && warnings.contains(QStringLiteral("port 69 on h1 is held by dnsmasq (pid ")),
        qPrintable(warnings));
    QVERIFY2(!warnings.contains(QStringLiteral("h0")), qPrintable(warnings));

    // The remark is in the warning log and on the Discover page.
    QFile log(CDiagnosticLog::warningLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY2(log.readAll().contains("port 67 on h1 is held by dnsmasq (pid "), "not logged");
    wizard.show();
    CWizardPage *discover = wizard.page(CMyWizard::PageDiscover);
    // Next is pressed again until Discover is current, for at most five seconds; testing the page
    // first keeps the wizard from going past it.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            if (wizard.currentPage() != discover)
                wizard.slotNext();
            return wizard.currentPage() == discover;
        },
        5000));
    auto *label = discover->findChild<QLabel *>(QStringLiteral("labelPortWarning"));
    QVERIFY(label && label->isVisibleTo(discover));
    QVERIFY2(label->text().contains(QStringLiteral("port 67 on h1 is held by dnsmasq")),
        qPrintable(label->text()));
    CApplication::instance()->setProperty(AppProperty::Finished, QStringLiteral("1"));
    wizard.close();

    // Where the device is, the ports can be had: nothing stops its upgrade.
    QCOMPARE(CDownloadPorts::blocker(deviceOn(QStringLiteral("h0"))), QString());
}

// With both interfaces held there is none left to serve a device from, so the remark of the test
// before becomes a refusal.
void tst_LaunchPorts::dhcpServerOnEveryInterfaceRefusesNamingIt()
{
    QVERIFY2(startDnsmasq({QStringLiteral("h0"), QStringLiteral("h1")}),
        "dnsmasq did not open its ports");
    CMyWizard wizard;
    BoxAnswerer answerer {QMessageBox::Ok};
    QVERIFY(!::startupChecks(&wizard, hostInterfaces()));
    QCOMPARE(answerer.texts.size(), 1);
    const QString text = answerer.texts.first();
    QVERIFY2(text.startsWith(QStringLiteral("The Wizard can't run because it can't open the "
                                            "required UDP ports (BOOTP port 67, TFTP port 69).\n"
                                            "Please make sure that no BOOTP or DHCP server is "
                                            "running on this system.\n\n")),
        qPrintable(text));
    for (const char *line : {"Port 67 on h0 is held by dnsmasq (pid ",
             "Port 67 on h1 is held by dnsmasq (pid ", "Port 69 on h0 is held by dnsmasq (pid "})
        QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("TCP")));
}

// The counterpart of the first test: the same server on h1, but here the device is on h1 too, so
// its upgrade is blocked although the wizard itself could start.
void tst_LaunchPorts::heldPortOnTheDevicesInterfaceStopsTheOverview()
{
    QVERIFY2(startDnsmasq({QStringLiteral("h1")}), "dnsmasq did not open its ports");
    const QString text = CDownloadPorts::blocker(deviceOn(QStringLiteral("h1")));
    QVERIFY2(text.startsWith(QStringLiteral("The Wizard can't answer the device's bootloader, so "
                                            "it does not start the upgrade; the device is left "
                                            "as it is.\n")),
        qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("Port 67 on h1 is held by dnsmasq (pid ")), qPrintable(text));
}

// A user outside the group "nerovia": the system does not let them start the socket helper.
// The wizard opens all the same; before the upgrade it says what to do.
void tst_LaunchPorts::userOutsideTheGroupGetsTheWizard()
{
    // A helper nobody may run stands for one whose group the user is not in (mode 0750).
    const QString helper = m_dir.filePath(QStringLiteral("nerovia-socket-helper"));
    QFile file(helper);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // No execute bit for anyone: Linux then refuses to run the file even for root, as whom these
    // tests run.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    qputenv("NEROVIA_SOCKET_HELPER", helper.toLocal8Bit());
    // A failing QVERIFY returns early, so the variable is removed by this guard and not by a line
    // at the end.
    const auto restore = qScopeGuard([] { qunsetenv("NEROVIA_SOCKET_HELPER"); });

    NeroviaTest::WithoutNetworkCapabilities unprivileged;
    QVERIFY(unprivileged.isOk());
    CMyWizard wizard;
    bool passed = false;
    {
        BoxAnswerer answerer {QMessageBox::Ok};
        passed = ::startupChecks(&wizard, hostInterfaces());
        QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
    }
    QVERIFY(passed);
    // Ports that may not be opened are not held by anyone, so there is no remark; only blocker()
    // reports the missing permission.
    QVERIFY2(wizard.portWarnings().isEmpty(), qPrintable(wizard.portWarnings().join('|')));
    const QString text = CDownloadPorts::blocker(deviceOn(QStringLiteral("h0")));
    QVERIFY2(text.startsWith(QStringLiteral("The Wizard may not open the UDP ports that the "
                                            "upgrade needs (BOOTP port 67, TFTP port 69), so it "
                                            "does not start the upgrade; the device is left as "
                                            "it is.\n")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("sudo usermod -aG nerovia")), qPrintable(text));
}

void tst_LaunchPorts::judge_data()
{
    // Each interface as "name:address:bootp:tftp", the states as CBootLoaderClient counts them.
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("warnings");
    // In the rows 0 stands for a free port, 1 for a held one and 2 for one that may not be opened.
    // Where the start is not refused, each held port on br0 counts as one warning.
    QTest::newRow("all free") << QStringList {"eth0:10.1.0.1:0:0", "lo:127.0.0.1:0:0"} << false
                              << 0;
    QTest::newRow("held on one of two")
        << QStringList {"eth0:10.1.0.1:0:0", "br0:10.2.0.1:1:1"} << false << 2;
    // One held port spoils an interface: eth0 lacks BOOTP and br0 lacks TFTP, so neither can serve
    // and the start is refused, without remarks.
    QTest::newRow("held on both") << QStringList {"eth0:10.1.0.1:1:0", "br0:10.2.0.1:0:1"} << true
                                  << 0;
    // Nothing of the download listens on loopback.
    QTest::newRow("held on loopback only")
        << QStringList {"eth0:10.1.0.1:0:0", "lo:127.0.0.1:1:1"} << false << 0;
    QTest::newRow("held on loopback, eth0 held")
        << QStringList {"eth0:10.1.0.1:1:0", "lo:127.0.0.1:0:0"} << true << 0;
    // Privilege is the Overview page's matter, not a reason to refuse the start.
    QTest::newRow("not permitted anywhere")
        << QStringList {"eth0:10.1.0.1:2:2", "br0:10.2.0.1:2:2"} << false << 0;
    // The ports of eth0 are not permitted but not held, so the start goes on; br0's held BOOTP
    // port gives the one remark and its TFTP state 2 none.
    QTest::newRow("not permitted, other held")
        << QStringList {"eth0:10.1.0.1:2:2", "br0:10.2.0.1:1:2"} << false << 1;
    QTest::newRow("no interface") << QStringList() << false << 0;
}

void tst_LaunchPorts::judge()
{
    QFETCH(QStringList, interfaces);
    QFETCH(bool, refused);
    QFETCH(int, warnings);
    QList<CBootLoaderClient::InterfacePorts> ports;
    int index = 50;
    for (const QString &row : interfaces) {
        const QStringList f = row.split(QLatin1Char(':'));
        CIpInterface intf(index++);
        intf.setAdapterName(f.at(0));
        if (f.at(0) == QLatin1String("lo"))
            intf.setType(CIpInterface::TypeLoopback);
        intf.addAddress(CIpAddress(f.at(1) + QStringLiteral("/8")));
        CBootLoaderClient::InterfacePorts p;
        p.interface = intf;
        p.bootp = CBootLoaderClient::PortState(f.at(2).toInt());
        p.tftp = CBootLoaderClient::PortState(f.at(3).toInt());
        ports.append(p);
    }
    const CDownloadPorts::Verdict verdict = CDownloadPorts::judge(ports);
    QCOMPARE(verdict.refused, refused);
    QCOMPARE(verdict.refusal.isEmpty(), !refused);
    QCOMPARE(verdict.warnings.size(), warnings);
    // The rows that expect warnings hold their ports on br0; a new row with another name would
    // need this check changed.
    for (const QString &w : verdict.warnings)
        QVERIFY2(w.startsWith(QStringLiteral("Remark: port ")) && w.contains(QStringLiteral("br0")),
            qPrintable(w));
}

NEROVIA_WIZARD_TEST_MAIN(tst_LaunchPorts)

#include "tst_launchports.moc"
