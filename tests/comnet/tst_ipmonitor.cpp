/*
 * Checks how monitors report interfaces that appear, vanish or change their first address. Most
 * tests put a list of links into a shared script, create a monitor, alter the script and call
 * poll(); a backend feeds the script to the configuration reader, and the monitors' signals are
 * compared with expected text. The monitors share one driver, which holds the snapshot, appears
 * with the first monitor and goes with the last. The script and backend factory must therefore be
 * in place before a monitor is constructed. The final test uses real interfaces in network
 * namespaces instead.
 */
#include "ipconfig.h"
#include "ipconfigaccess.h"
#include "ipmonitor.h"
#include "ipmonitordrv_p.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The host as the tests script it: what the next configuration read finds.
QList<CIpInterface> scriptedLinks;
// Counts beginRead() calls, which shows how often the configuration was read, whatever the number
// of monitors.
int scriptedReads = 0;

// Plays the script back through the backend interface. It keeps no state of its own, so a newly
// created instance sees the same host as the one before.
class ScriptBackend : public CIpConfigAccess
{
public:
    QString name() const override { return QStringLiteral("Script"); }
    void beginRead() override { ++scriptedReads; }
    bool listInterfaces(CIpHostConfig &config) override
    {
        // Declines when the configuration already has interfaces, so the list cannot be filled
        // twice.
        if (config.interfaceCount() > 0)
            return false;
        // Only the index is passed on here; names, addresses and gateways follow through the read
        // functions below, which look the link up again by that index.
        for (const CIpInterface &l : std::as_const(scriptedLinks))
            config.append(CIpInterface(l.index()));
        return true;
    }
    bool readNames(CIpInterface &iface, bool set) override
    {
        // With set false nothing is written, but the call still reports success.
        if (const CIpInterface *l = find(iface.index()); l && set)
            iface.setAdapterName(l->adapterName());
        return true;
    }
    bool readAddresses(CIpInterface &iface, bool set) override
    {
        if (const CIpInterface *l = find(iface.index()); l && set) {
            // Copied in script order, which matters because the monitors judge an interface by its
            // first address.
            for (const CIpAddress &a : l->addresses())
                iface.addAddress(a);
        }
        return true;
    }
    bool readGateways(CIpInterface &iface, bool set) override
    {
        if (const CIpInterface *l = find(iface.index()); l && set) {
            for (const CIpAddress &a : l->gateways())
                iface.addGateway(a);
        }
        return true;
    }

private:
    // The pointer refers into the scripted list and is valid only until that list changes, so the
    // callers use it at once and do not store it.
    static const CIpInterface *find(int index)
    {
        for (const CIpInterface &l : std::as_const(scriptedLinks)) {
            if (l.index() == index)
                return &l;
        }
        return nullptr;
    }
};

// Makes one scripted link, named after its index, for example "if3". Without a gateway text no
// gateway is added at all, rather than an invalid one.
CIpInterface link(int index, const QStringList &addresses, const QString &gateway = QString())
{
    CIpInterface i(index);
    i.setAdapterName(QStringLiteral("if%1").arg(index));
    for (const QString &a : addresses)
        i.addAddress(CIpAddress(a));
    if (!gateway.isEmpty())
        i.addGateway(CIpAddress(gateway));
    return i;
}

// Runs one check at once instead of waiting for the timer; the signals have been delivered when it
// returns, so tests can inspect their log on the next line. A failed QVERIFY leaves only this
// helper, not the calling test.
void poll()
{
    QVERIFY(CIpMonitorDrv::instance());
    CIpMonitorDrv::instance()->checkHostChanges();
}

// Everything a monitor said, in order, as text.
class Recorder : public QObject
{
public:
    // The recorder is the context object of its connections, so they end with it. The log is held
    // by pointer and must outlive the recorder, which is why tests declare it first.
    Recorder(CIpMonitor *monitor, const QString &tag, QStringList *log)
    {
        connect(monitor, &CIpMonitor::interfaceAdded, this, [=](const CIpInterface &i) {
            log->append(QStringLiteral("%1 added %2 %3")
                            .arg(tag)
                            .arg(i.index())
                            .arg(i.address(0).toString(true)));
        });
        connect(monitor, &CIpMonitor::interfaceRemoved, this, [=](const CIpInterface &i) {
            log->append(QStringLiteral("%1 removed %2 %3")
                            .arg(tag)
                            .arg(i.index())
                            .arg(i.address(0).toString(true)));
        });
        connect(monitor, &CIpMonitor::interfaceChanged, this,
            [=](const CIpInterface &o, const CIpInterface &n) {
                // The two addresses go into one arg() call, so text inserted for %3 is not
                // searched for place markers. An interface without an address prints as nothing,
                // leaving two spaces before the arrow.
                log->append(QStringLiteral("%1 changed %2 %3 -> %4")
                                .arg(tag)
                                .arg(n.index())
                                .arg(o.address(0).toString(true), n.address(0).toString(true)));
            });
    }
};

} // namespace

// QTest runs init() and cleanup() around each test function, so every test starts with an empty
// script and no driver.
class tst_CIpMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstMonitorReadsSnapshot();
    void additionReachesEveryMonitorOnce();
    void snapshotDuringSignalsIsThePreviousOne();
    void firstAddressAfterStartIsAChange();
    void prefixChangeIsAChange();
    void sameAddressIsNoEvent();
    void lostAddressesAreNoEvent();
    void removalComesBeforeAddition();
    void interfacesWithoutAddressAreNotRemoved();
    void freshDriverAfterLastMonitor();
    void timerPollsOnceForAllMonitors();
    void monitorsDeletedFromSlots();

    void realAddressChanges();
};

void tst_CIpMonitor::init()
{
    scriptedLinks.clear();
    scriptedReads = 0;
    // The factory makes a new backend per call; tests can still change the host afterwards,
    // because the links live outside the backend.
    CIpConfig::setBackendFactory([] {
        CIpConfig::Backends b;
        b.push_back(std::make_unique<ScriptBackend>());
        return b;
    });
}

void tst_CIpMonitor::cleanup()
{
    // An empty factory takes the scripted backend out again, as realAddressChanges() also does to
    // reach the real system.
    CIpConfig::setBackendFactory({});
    // The driver lives as long as some monitor does, so one left over here means a leaked monitor
    // whose old snapshot would spill into the next test.
    QVERIFY2(!CIpMonitorDrv::instance(), "a monitor outlived its test");
}

void tst_CIpMonitor::firstMonitorReadsSnapshot()
{
    scriptedLinks = {link(1, {"127.0.0.1"}), link(2, {"10.0.0.1/24"})};
    QVERIFY(!CIpMonitorDrv::instance());
    // Constructing the first monitor creates the driver and reads the configuration right away,
    // without a poll.
    CIpMonitor monitor;
    QCOMPARE(scriptedReads, 1);
    QCOMPARE(CIpMonitor::hostConfig().interfaceCount(), 2);
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(1).address(0).toString(true),
        QStringLiteral("10.0.0.1/24"));
    // A further monitor joins the existing driver, so the count stays at 1.
    CIpMonitor second;
    QCOMPARE(scriptedReads, 1);
    QCOMPARE(CIpMonitorDrv::instance()->readCount(), 1);
}

void tst_CIpMonitor::additionReachesEveryMonitorOnce()
{
    scriptedLinks = {link(1, {"127.0.0.1"})};
    QStringList log;
    CIpMonitor a, b;
    Recorder ra(&a, QStringLiteral("a"), &log), rb(&b, QStringLiteral("b"), &log);
    // Added after the monitors took their first snapshot; a link present from the start would not
    // be announced.
    scriptedLinks.append(link(5, {"192.168.1.10/24"}));
    poll();
    QCOMPARE(log, (QStringList {"a added 5 192.168.1.10/24", "b added 5 192.168.1.10/24"}));
    QCOMPARE(CIpMonitor::hostConfig().interfaceCount(), 2);
    log.clear();
    // The reported snapshot has become the current one, so polling the same script again finds
    // nothing new.
    poll();
    QVERIFY2(log.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
}

void tst_CIpMonitor::snapshotDuringSignalsIsThePreviousOne()
{
    scriptedLinks = {link(2, {"10.0.0.1/24"})};
    CIpMonitor monitor;
    QString seen;
    connect(&monitor, &CIpMonitor::interfaceChanged, this,
        [&seen] { seen = CIpMonitor::hostConfig().interfaceAt(0).address(0).toString(true); });
    scriptedLinks = {link(2, {"10.0.0.2/24"})};
    poll();
    QCOMPARE(seen, QStringLiteral("10.0.0.1/24"));
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).address(0).toString(true),
        QStringLiteral("10.0.0.2/24"));
}

void tst_CIpMonitor::firstAddressAfterStartIsAChange()
{
    // The link is known from the start, just without an address. Its first address is thus a
    // change with an empty old value, not an addition.
    scriptedLinks = {link(3, {})};
    QStringList log;
    CIpMonitor monitor;
    Recorder r(&monitor, QStringLiteral("m"), &log);
    poll();
    QVERIFY(log.isEmpty());
    scriptedLinks = {link(3, {"10.1.0.5/16"})};
    poll();
    QCOMPARE(log, QStringList {"m changed 3  -> 10.1.0.5/16"});
}

void tst_CIpMonitor::prefixChangeIsAChange()
{
    scriptedLinks = {link(3, {"192.168.1.10/24"})};
    QStringList log;
    CIpMonitor monitor;
    Recorder r(&monitor, QStringLiteral("m"), &log);
    // The address stays the same and only /24 becomes /16. The monitor reports this, although
    // operator== of CIpInterface ignores the prefix, so that operator alone cannot serve for
    // detecting changes.
    scriptedLinks = {link(3, {"192.168.1.10/16"})};
    poll();
    QCOMPARE(log, QStringList {"m changed 3 192.168.1.10/24 -> 192.168.1.10/16"});
}

void tst_CIpMonitor::sameAddressIsNoEvent()
{
    scriptedLinks = {link(3, {"192.168.1.10/24"}, "192.168.1.1")};
    QStringList log;
    CIpMonitor monitor;
    Recorder r(&monitor, QStringLiteral("m"), &log);
    // A renewed lease, a new gateway and a second address: nothing the monitor reports.
    scriptedLinks = {link(3, {"192.168.1.10/24", "192.168.1.11/24"}, "192.168.1.254")};
    poll();
    QVERIFY2(log.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
    // Nor does it make the new snapshot current.
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).gateways().toString(),
        QStringLiteral("192.168.1.1"));
    // The second address was read but not kept, so hostConfig() may lag behind the host until
    // something is reported.
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).addressCount(), 1);
    // Until another event in the same poll does.
    scriptedLinks.append(link(4, {"10.0.0.1/8"}));
    poll();
    // Only link 4 is announced. Link 3's new gateway enters the snapshot without a signal of its
    // own.
    QCOMPARE(log, QStringList {"m added 4 10.0.0.1/8"});
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).gateways().toString(),
        QStringLiteral("192.168.1.254"));
}

void tst_CIpMonitor::lostAddressesAreNoEvent()
{
    scriptedLinks = {link(3, {"192.168.1.10/24"})};
    QStringList log;
    CIpMonitor monitor;
    Recorder r(&monitor, QStringLiteral("m"), &log);
    // The link remains but has no address left. That gives no signal, and hostConfig() goes on
    // showing the last address.
    scriptedLinks = {link(3, {})};
    poll();
    QVERIFY(log.isEmpty());
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).address(0).toString(true),
        QStringLiteral("192.168.1.10/24"));
}

void tst_CIpMonitor::removalComesBeforeAddition()
{
    scriptedLinks = {link(1, {"127.0.0.1"}), link(7, {"10.7.0.1/24"})};
    QStringList log;
    CIpMonitor monitor;
    Recorder r(&monitor, QStringLiteral("m"), &log);
    // Link 8 comes first in the new list, yet the removal of 7 must be reported before it. Link 1
    // moves from position 0 to 1 without an event, since links are matched by index and not by
    // position.
    scriptedLinks = {link(8, {"10.8.0.1/24"}), link(1, {"127.0.0.1"})};
    poll();
    QCOMPARE(log, (QStringList {"m removed 7 10.7.0.1/24", "m added 8 10.8.0.1/24"}));
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).index(), 8);
}

void tst_CIpMonitor::interfacesWithoutAddressAreNotRemoved()
{
    CIpInterface zero(4);
    // A default-constructed address makes the list non-empty but names no usable address. Links 3
    // and 4 cover both forms of "no address", and neither is reported when it vanishes.
    zero.addAddress(CIpAddress());
    scriptedLinks = {link(3, {}), zero, link(5, {"10.5.0.1/24"})};
    QStringList log;
    CIpMonitor monitor;
    Recorder r(&monitor, QStringLiteral("m"), &log);
    scriptedLinks = {link(5, {"10.5.0.1/24"})};
    poll();
    QVERIFY2(log.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
}

void tst_CIpMonitor::freshDriverAfterLastMonitor()
{
    scriptedLinks = {link(2, {"10.0.0.1/24"})};
    {
        // The inner scope ends the only monitor and the driver with it, so the address change
        // below happens while nobody is watching.
        CIpMonitor a;
        QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).address(0).toString(false),
            QStringLiteral("10.0.0.1"));
    }
    QVERIFY(!CIpMonitorDrv::instance());
    scriptedLinks = {link(2, {"10.0.0.99/24"})};
    CIpMonitor b;
    QCOMPARE(CIpMonitor::hostConfig().interfaceAt(0).address(0).toString(false),
        QStringLiteral("10.0.0.99"));
    // A count of 1 shows a new driver with its own first read, not the earlier one carrying on.
    QCOMPARE(CIpMonitorDrv::instance()->readCount(), 1);
}

void tst_CIpMonitor::timerPollsOnceForAllMonitors()
{
    scriptedLinks = {link(2, {"10.0.0.1/24"})};
    CIpMonitor a, b;
    // The interval is in milliseconds; the 6000 ms wait below leaves room for about three polls on
    // a slow machine.
    QCOMPARE(CIpMonitorDrv::instance()->pollInterval(), 2000);
    QSignalSpy spyA(&a, &CIpMonitor::interfaceChanged);
    QSignalSpy spyB(&b, &CIpMonitor::interfaceChanged);
    int readsAtSignal = 0;
    // The count is taken inside the slot, because another poll could run before the checks and
    // raise scriptedReads further.
    connect(&b, &CIpMonitor::interfaceChanged, this,
        [&readsAtSignal] { readsAtSignal = scriptedReads; });
    scriptedLinks = {link(2, {"10.0.0.2/24"})};
    QVERIFY2(spyB.wait(6000), "no poll within 6 s");
    QCOMPARE(spyA.count(), 1);
    QCOMPARE(spyB.count(), 1);
    // The first read made the first snapshot; the poll that reported the change is the second.
    QCOMPARE(readsAtSignal, 2);
}

void tst_CIpMonitor::monitorsDeletedFromSlots()
{
    scriptedLinks = {link(2, {"10.0.0.1/24"})};
    // Both monitors are on the heap because the slot below destroys them. The QPointer turns null
    // when b is deleted, which the test uses as proof.
    auto *a = new CIpMonitor;
    QPointer<CIpMonitor> b = new CIpMonitor;
    int heard = 0;
    // While a's signal is being handled, b, which is next in turn, is deleted directly. The driver
    // must cope with its set of monitors shrinking as it goes through them. The sender a goes
    // through safeDelete(), since it is still in the middle of emitting.
    connect(a, &CIpMonitor::interfaceChanged, this, [&] {
        ++heard;
        delete b.data();
        a->safeDelete();
    });
    connect(b, &CIpMonitor::interfaceChanged, this, [&heard] { ++heard; });
    scriptedLinks = {link(2, {"10.0.0.2/24"})};
    poll();
    // Only a's slot ran; a count of 2 would mean that b was still notified.
    QCOMPARE(heard, 1);
    QVERIFY(!b);
    QTest::qWait(0);
    // Carries out deletions that are still queued. Once a is gone as well, no monitor is left and
    // the driver must have disappeared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!CIpMonitorDrv::instance());
}

void tst_CIpMonitor::realAddressChanges()
{
    NEROVIA_REQUIRE_ROOT();
    // Undoes what init() installed; this has to happen before the monitor is created, since that
    // already reads the configuration.
    CIpConfig::setBackendFactory({});
    NeroviaTest::NetnsLab lab;
    const QString host = lab.addNamespace(QStringLiteral("host"));
    const QString peer = lab.addNamespace(QStringLiteral("peer"));
    QVERIFY2(lab.addVeth(host, QStringLiteral("m0"), peer, QStringLiteral("p0")),
        qPrintable(lab.lastError()));
    // The namespace is entered before the monitor exists, so that its first snapshot shows the
    // lab's interfaces and not those of the machine.
    QVERIFY2(lab.enter(host), qPrintable(lab.lastError()));
    const int m0 = lab.interfaceIndex(host, QStringLiteral("m0"));

    CIpMonitor monitor;
    // The changes are made by ip, not timed: polled often they are seen sooner.
    // timerPollsOnceForAllMonitors runs on the real interval.
    CIpMonitorDrv::instance()->setPollInterval(100);
    QVERIFY(CIpMonitor::hostConfig().findByIndex(m0));
    // m0 is already known but has no address, which is why the first address below arrives as
    // interfaceChanged and not as interfaceAdded.
    QCOMPARE(CIpMonitor::hostConfig().findByIndex(m0)->addressCount(), 0);
    QSignalSpy added(&monitor, &CIpMonitor::interfaceAdded);
    QSignalSpy removed(&monitor, &CIpMonitor::interfaceRemoved);
    QSignalSpy changed(&monitor, &CIpMonitor::interfaceChanged);

    QVERIFY(lab.addAddress(host, QStringLiteral("m0"), QStringLiteral("10.220.0.1/24")));
    QVERIFY2(changed.wait(6000), "no change after ip addr add");
    QCOMPARE(changed.count(), 1);
    // The first argument of the signal is the old state, the second the new one.
    QCOMPARE(changed.at(0).at(0).value<CIpInterface>().addressCount(), 0);
    QCOMPARE(changed.at(0).at(1).value<CIpInterface>().address(0).toString(true),
        QStringLiteral("10.220.0.1/24"));

    // Same address with another prefix: ip addr replace.
    QVERIFY(lab.ip(host,
        {QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"),
            QStringLiteral("m0")}));
    // The flush leaves m0 without an address for a moment. A poll in that gap reports nothing and
    // keeps the /24 snapshot, so the step still yields a single change.
    QVERIFY(lab.ip(host,
        {QStringLiteral("addr"), QStringLiteral("replace"), QStringLiteral("10.220.0.1/16"),
            QStringLiteral("dev"), QStringLiteral("m0")}));
    QVERIFY2(changed.wait(6000), "no change after the prefix changed");
    QCOMPARE(changed.at(1).at(1).value<CIpInterface>().address(0).toString(true),
        QStringLiteral("10.220.0.1/16"));

    // A new interface that comes with an address.
    QVERIFY(lab.addVeth(host, QStringLiteral("m1"), peer, QStringLiteral("p1")));
    QVERIFY(lab.addAddress(host, QStringLiteral("m1"), QStringLiteral("10.221.0.1/24")));
    QVERIFY2(added.wait(6000), "no interfaceAdded for a new interface");
    QCOMPARE(added.at(0).at(0).value<CIpInterface>().adapterName(), QStringLiteral("m1"));

    QVERIFY(lab.ip(host, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("m1")}));
    QVERIFY2(removed.wait(6000), "no interfaceRemoved after ip link del");
    QCOMPARE(removed.at(0).at(0).value<CIpInterface>().address(0).toString(true),
        QStringLiteral("10.221.0.1/24"));
    // The totals cover the whole sequence: m1 caused one addition, and both changes belong to m0,
    // so no step produced an extra signal.
    QCOMPARE(added.count(), 1);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!CIpMonitor::hostConfig().findByAddress(QHostAddress(QStringLiteral("10.221.0.1"))));
}

// Provides an event loop without a GUI, which the driver's timer and the signal spies need.
QTEST_GUILESS_MAIN(tst_CIpMonitor)
#include "tst_ipmonitor.moc"
