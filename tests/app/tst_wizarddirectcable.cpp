/*
 * Runs the whole wizard against an emulated modem over a veth pair whose wizard end has no IPv4
 * address, and checks the temporary address the wizard puts there. initTestCase() builds the
 * namespaces and the cable once, writes the image and moves the process to the host side, while
 * init() sets up auto-run afresh for each test. One test goes through to a completed upgrade; the
 * other blocks the candidate networks with routes and expects the page to explain itself. Both
 * compare ipv4State() before and after, so neither the wizard nor a test may leave an address or a
 * route behind.
 */
#include "appproperties.h"
#include "emulatorlog.h"
#include "mywizard.h"
#include "netnslab.h"
#include "pagedeviceimpl.h"
#include "pagediscoverimpl.h"
#include "pagetestaccess_p.h"
#include "pageupgradeimpl.h"
#include "testsupport.h"
#include "wizardtestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The wizard with a modem on a cable straight into a port that has no IPv4 address: the test
// sits in "host", whose h0 has none; the emulator in "dev" keeps the address it was configured
// with, 192.168.1.1/24 on d0. The test runs as root: the wizard gives the port its temporary
// address itself, by the rules the socket helper keeps for everybody else.
class tst_WizardDirectCable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void discoverAndDevicePagesNameTheTemporaryAddress();
    void discoverPageSaysWhyThePortGotNone();

private:
    QList<QJsonObject> events(const QString &name) const;
    QString ipv4State() const;

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host, m_dev;
    QTemporaryDir m_dir;
    // Full path of the image, kept so that cleanup() can remove it from the program's folder.
    QString m_image;
    QProcess *m_sim = nullptr; // owned by the lab
};

void tst_WizardDirectCable::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    m_dev = m_lab->addNamespace(QStringLiteral("dev"));
    // A namespace that could not be made has an empty name; the lab holds the reason.
    QVERIFY2(!m_host.isEmpty() && !m_dev.isEmpty(), qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addVeth(m_host, QStringLiteral("h0"), m_dev, QStringLiteral("d0")),
        qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), QStringLiteral("192.168.1.1/24")));
    // LOWER_UP is the flag the kernel shows once the link has a carrier. Waiting for it keeps the
    // wizard from meeting a port that still looks unplugged; the wait ends after 10 seconds at the
    // latest.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            QString out;
            m_lab->ip(m_host, {"-o", "link", "show", "h0"}, &out);
            return out.contains(QLatin1String("LOWER_UP"));
        },
        10000));
    // From here on the process, and each wizard it builds, sees only the interfaces of "host". The
    // emulator is started in "dev" through the lab and is reached over the cable alone.
    QVERIFY(m_lab->enter(m_host));
    // Backups go below the test's own folder, never into the user's.
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
    // The image page lists the images beside the program.
    m_image = WizardTest::writeImage(QDir(QCoreApplication::applicationDirPath())
                                         .filePath(QStringLiteral("tst_wizarddirectcable_%1.bin")
                                                       .arg(QCoreApplication::applicationPid())),
        {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0"),
            QStringLiteral("--image-size"), QStringLiteral("65536")});
    QVERIFY(!m_image.isEmpty());
}

void tst_WizardDirectCable::init()
{
    // Cleared first, because the auto-run settings below are properties too and would be lost if
    // the order were turned round.
    WizardTest::clearProperties();
    // Auto-run moves the device, image and overview pages on by themselves.
    CApplication *app = CApplication::instance();
    app->setProperty(AppProperty::AutoRun, QStringLiteral("on"));
    app->setProperty(AppProperty::AutoRunTimeout, 1000);
    app->setProperty(AppProperty::AutoRunCount, 0);
}

void tst_WizardDirectCable::cleanup()
{
    // Runs after each test, while the image is written once in initTestCase(), so it lasts only
    // through the first test to run. The test without a device stops at the discover page and
    // needs none.
    QFile::remove(m_image);
    // Null when the test started no emulator. The pointer is only reset, not deleted, because the
    // lab owns the process; resetting it keeps the next cleanup from touching an old one.
    if (m_sim) {
        m_sim->terminate();
        m_sim->waitForFinished(5000);
        m_sim = nullptr;
    }
    WizardTest::clearProperties();
}

QList<QJsonObject> tst_WizardDirectCable::events(const QString &name) const
{
    // Must be the same path that the emulator is given with --log.
    return NeroviaTest::emulatorEvents(m_dir.filePath(QStringLiteral("sim.jsonl")), name);
}

QString tst_WizardDirectCable::ipv4State() const
{
    // Takes a text snapshot that can be compared as a whole. "table all" includes the local table,
    // where the kernel adds entries for each address, so a leftover address shows up in both
    // halves. IPv6 is left out, since link-local addresses come and go by themselves.
    QString addresses, routes;
    m_lab->ip(m_host, {"-4", "-o", "addr", "show"}, &addresses);
    m_lab->ip(m_host, {"-4", "route", "show", "table", "all"}, &routes);
    return addresses + QStringLiteral("--\n") + routes;
}

void tst_WizardDirectCable::discoverAndDevicePagesNameTheTemporaryAddress()
{
    // Taken before the emulator and the wizard start, as the state the port has to return to.
    const QString before = ipv4State();
    m_sim = m_lab->start(m_dev,
        QStringList {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
            QStringLiteral("d0"), QStringLiteral("--log"),
            m_dir.filePath(QStringLiteral("sim.jsonl"))}
            + NeroviaTest::fastEmulatorTiming());
    // Ends on either outcome: the emulator reports "ready", or it is no longer running. An
    // emulator that exits at once therefore does not use up the 10 seconds, and the next check
    // tells the two apart.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return m_sim->state() != QProcess::Running || !events("ready").isEmpty(); }, 10000));
    QCOMPARE(m_sim->state(), QProcess::Running);

    // Declared outside the block because the wizard must be destroyed before the final state is
    // compared, while these texts are judged after that.
    QString discoverLine, deviceLine, duringUpgrade;
    {
        CMyWizard wizard;
        CPageTestAccess::session(
            static_cast<CPageUpgradeImpl *>(wizard.page(CMyWizard::PageUpgrade)))
            .setStepDelay(0);
        auto *discover = static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover));
        auto *device = static_cast<CPageDeviceImpl *>(wizard.page(CMyWizard::PageDevice));
        QLabel *discoverLabel = CPageTestAccess::form(discover)->labelTemporaryAddress;
        QLabel *deviceLabel = CPageTestAccess::form(device)->labelTemporaryAddress;
        WizardTest::DialogCloser closer;
        wizard.show();
        wizard.slotNext(); // welcome
        // The licence page may or may not come after the welcome page, so it is stepped over only
        // when it is there.
        if (wizard.currentPage() == wizard.page(CMyWizard::PageLicense))
            wizard.slotNext();
        QCOMPARE(wizard.currentPage(), discover);
        // The port got its address as the search began: the page says so while it searches.
        QVERIFY(discoverLabel->isVisibleTo(discover));
        // Copied now, because auto-run leaves this page as soon as it can.
        discoverLine = discoverLabel->text();
        QVERIFY2(QTest::qWaitFor([&] { return wizard.currentPage() == device; }, 60000),
            qPrintable(QString::number(wizard.indexOf(wizard.currentPage()))));
        QVERIFY(deviceLabel->isVisibleTo(device));
        // The predicate runs again and again while events are handled. On the first pass that
        // finds the upgrade page it takes one snapshot; ipv4State() always contains its "--"
        // separator, so the isEmpty() test lets no second one through. The failed page ends the
        // wait as well, so that a failure is reported at once and not after 120 seconds.
        deviceLine = deviceLabel->text();
        // Auto-run goes on to the upgrade, over the same address.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (wizard.currentPage() == wizard.page(CMyWizard::PageUpgrade)
                             && duringUpgrade.isEmpty())
                             duringUpgrade = ipv4State();
                         return wizard.currentPage() == wizard.page(CMyWizard::PageCompletion)
                             || wizard.currentPage() == wizard.page(CMyWizard::PageFailed);
                     },
                     120000),
            qPrintable(QString::number(wizard.indexOf(wizard.currentPage()))));
        QVERIFY2(wizard.currentPage() == wizard.page(CMyWizard::PageCompletion),
            qPrintable(QStringLiteral("result %1: %2")
                           .arg(wizard.upgradeResult())
                           .arg(wizard.upgradeResultDetail())));
        // The wizard's record of the device now carries the build of the image that initTestCase()
        // wrote.
        QCOMPARE(wizard.selectedDevice().build(false), QStringLiteral("6.0.1.4.0"));
        // The closer records the dialogs it had to close, so an empty list means that nothing
        // interrupted the run.
        QVERIFY(closer.closed.isEmpty());
        QVERIFY(wizard.close());
    }
    QCOMPARE(discoverLine,
        QStringLiteral("Port h0 has no IPv4 address: the wizard gave it the temporary address "
                       "10.213.0.1/24 while it works with the device there."));
    QCOMPARE(deviceLine,
        QStringLiteral("Port h0 has no IPv4 address of its own: the wizard gave it the temporary "
                       "address 10.213.0.1/24 for this device, and removes it when it is done."));
    // The four spaces belong to the one-line format of "ip -o", so the match ties the address to
    // h0 and not to another interface.
    QVERIFY2(duringUpgrade.contains(QLatin1String("h0    inet 10.213.0.1/24")),
        qPrintable(duringUpgrade));
    // In BOOTP, siaddr names the server to fetch the boot file from. It has to be the temporary
    // address, the only one on this side of the cable.
    QCOMPARE(
        events(QStringLiteral("bootp_reply")).last().value(QStringLiteral("siaddr")).toString(),
        QStringLiteral("10.213.0.1"));
    // The window closed, the address went with it.
    QCOMPARE(ipv4State(), before);
}

void tst_WizardDirectCable::discoverPageSaysWhyThePortGotNone()
{
    // Routes cover every network a temporary address could take (a VPN, say).
    const QStringList networks {QStringLiteral("10.213.0.0/20"), QStringLiteral("172.16.208.0/20"),
        QStringLiteral("192.168.208.0/20")};
    // Set up before the first route is added, so that the routes also go when a check below
    // returns early. Deleting a route that was never added merely fails, and the result is
    // ignored. The guard refers to networks, which is declared earlier and so outlives it.
    auto removeRoutes = qScopeGuard([&] {
        for (const QString &network : networks)
            m_lab->ip(m_host, {"route", "del", network, "dev", "lo"});
    });
    for (const QString &network : networks)
        QVERIFY(m_lab->ip(m_host, {"route", "add", network, "dev", "lo"}));
    // Taken with the routes in place and compared at the end while they still are, since the guard
    // removes them only when the function returns.
    const QString before = ipv4State();
    {
        CMyWizard wizard;
        auto *discover = static_cast<CPageDiscoverImpl *>(wizard.page(CMyWizard::PageDiscover));
        QLabel *label = CPageTestAccess::form(discover)->labelTemporaryAddress;
        wizard.show();
        wizard.slotNext(); // welcome
        if (wizard.currentPage() == wizard.page(CMyWizard::PageLicense))
            wizard.slotNext();
        QCOMPARE(wizard.currentPage(), discover);
        QVERIFY(label->isVisibleTo(discover));
        // Read without waiting: the page must give the reason as soon as it is shown, not after a
        // search has timed out.
        QCOMPARE(label->text(),
            QStringLiteral("Port h0 has no IPv4 address, and no device is found on it: no network "
                           "is free for a temporary address on h0: every candidate is taken by a "
                           "route or another interface"));
        // Leaving in the middle of the search would ask first; the window just goes.
        wizard.hide();
    }
    QCOMPARE(ipv4State(), before);
}

NEROVIA_WIZARD_TEST_MAIN(tst_WizardDirectCable)
#include "tst_wizarddirectcable.moc"
