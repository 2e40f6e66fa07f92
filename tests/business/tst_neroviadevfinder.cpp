// The device finder against emulated devices on a namespace network.

#include "addresslease.h"
#include "bootloaderclient.h"
#include "devicelab.h"
#include "neroviadevfinder.h"
#include "testsupport.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString DevId = QStringLiteral("NVSIM0001");

// Holds plain values only, so it stays readable after the finder has dropped the device.
// Log::add() fills it by position, so the field order here must match the list there.
struct Event
{
    bool found = false;
    QString antId;
    QString name;
    bool operational = false;
    int mdapVersion = 0;
    QString tpVersion;
    int interfaceIndex = 0;
    QString board;
    int searchInterval = 0;
};

// What the finder reported, in order. Copies of the devices, since the finder owns its own.
struct Log
{
    // The lambdas keep the address of this Log, so it must not be copied or moved once connected.
    // The finder is the context object, which ends both connections when it is destroyed.
    explicit Log(CNeroviaDevFinder *finder)
    {
        QObject::connect(finder, &CNeroviaDevFinder::deviceFound, finder,
            [this](const CNeroviaDev &dev) { add(true, dev); });
        QObject::connect(finder, &CNeroviaDevFinder::deviceDied, finder,
            [this](const CNeroviaDev &dev) { add(false, dev); });
    }
    void add(bool found, const CNeroviaDev &dev)
    {
        events.append({found, dev.antId(), dev.name(), dev.isOperational(), dev.mdapVersion(),
            dev.property(QStringLiteral("_TPVERSION")), dev.interface().index(), dev.boardName(),
            dev.searchInterval()});
    }
    int count(bool found) const
    {
        return int(std::count_if(
            events.cbegin(), events.cend(), [found](const Event &e) { return e.found == found; }));
    }
    // Returns as soon as at least that many events of either kind are there: waitFor(3) is met by
    // one birth, one death and another birth, and by four events too. Tests that need an exact
    // number compare the size afterwards.
    bool waitFor(int total, int timeoutMs)
    {
        return NeroviaTest::waitFor([&] { return events.size() >= total; }, timeoutMs);
    }
    // Gives for example "found NVSIM0001 operational, died NVSIM0001 operational". It serves as
    // the failure message, and as the compared value where the order of events matters.
    QString text() const
    {
        QStringList out;
        for (const Event &e : events)
            out << QStringLiteral("%1 %2 %3")
                       .arg(e.found ? "found" : "died", e.antId,
                           e.operational ? "operational" : "bootloader");
        return out.join(QStringLiteral(", "));
    }
    QList<Event> events;
};

} // namespace

class tst_NeroviaDevFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bootLoaderWithoutIdentifier();
    void init();
    void cleanup();
    void foundOnceWhileAnswering();
    void diedAfterCheckPeriod();
    void modeChangesAreDeathAndBirth();
    void filter();
    void stopForgetsAndStartReportsAgain();
    void mdap10();
    void bootLoaderPortBusyIsAWarning();
    void bootLoaderHeardBesideAPortHeldElsewhere();
    void checkPorts();
    void portsWithoutAddress();
    void temporaryAddressesWhileSearching();
    void temporaryAddressSharedWithWhoHoldsIt();

private:
    bool carrier(const QString &port, bool on);
    QString addressesOf(const QString &port);
    std::unique_ptr<DeviceLab> lab;
};

// Calls the slot directly with a default-constructed record, so neither a search nor an event loop
// takes part and the events are there as soon as the slot returns.
void tst_NeroviaDevFinder::bootLoaderWithoutIdentifier()
{
    // No network needed: the record comes straight from the bootloader client's signal.
    CNeroviaDevFinder finder;
    Log log(&finder);
    finder.slotBootLoaderFoundDevice(CBootLoaderDevice());
    QCOMPARE(log.events.size(), 1);
    QCOMPARE(log.events.first().antId, QStringLiteral("<?????}"));
    QCOMPARE(log.events.first().name, QStringLiteral("Nerovia"));
    QCOMPARE(log.events.first().operational, false);
    QCOMPARE(log.events.first().mdapVersion, 11);
    // Heard again: known and unchanged, so not reported again.
    finder.slotBootLoaderFoundDevice(CBootLoaderDevice());
    QCOMPARE(log.events.size(), 1);
}

void tst_NeroviaDevFinder::init()
{
    // Qt Test calls init() before each test function. Leaving ahead of the root check and the
    // lab's setup keeps this one test independent of both.
    if (QByteArray(QTest::currentTestFunction()) == "bootLoaderWithoutIdentifier")
        return;
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<DeviceLab>();
    QVERIFY2(lab->setUp(), qPrintable(lab->error));
}

void tst_NeroviaDevFinder::cleanup()
{
    // Runs after a failed test too, as QVERIFY merely returns from the test function. Dropping the
    // lab here lets the next test start with a new one, and resetting a null pointer does nothing.
    lab.reset();
}

// Checks each property of a reported operational device against what the simulator was told, then
// that further answers do not report it again.
void tst_NeroviaDevFinder::foundOnceWhileAnswering()
{
    QVERIFY2(lab->startSim({QStringLiteral("--name"), QStringLiteral("SimRouter"),
                 QStringLiteral("--tp-version"), QStringLiteral("1.3.2")}),
        qPrintable(lab->error));
    CNeroviaDevFinder finder;
    finder.setSearchBootLoader(true);
    finder.setSearchMdap10(true);
    Log log(&finder);
    QSignalSpy started(&finder, &CNeroviaDevFinder::started);
    finder.start(250);
    // No event loop has run since start(), so the signal must come from within that call.
    QCOMPARE(started.count(), 1);
    QVERIFY2(log.waitFor(1, 5000), "the device was not found");
    const Event e = log.events.first();
    QVERIFY(e.found);
    QCOMPARE(e.antId, DevId);
    QCOMPARE(e.name, QStringLiteral("SimRouter"));
    QVERIFY(e.operational);
    QCOMPARE(e.mdapVersion, 12);
    QCOMPARE(e.tpVersion, QStringLiteral("1.3.2"));
    QCOMPARE(e.interfaceIndex, lab->lab.interfaceIndex(lab->hostNs, QStringLiteral("h0")));
    QCOMPARE(finder.deviceSearchInterval(), CNeroviaDev::SearchIntervalMs);
    QCOMPARE(e.searchInterval, CNeroviaDev::SearchIntervalMs);
    // Two check periods of four ticks later (the device hears every search, one of each
    // protocol version a tick) it is still there and was reported once.
    const qsizetype searches = lab->events(QStringLiteral("search")).size();
    // Eight ticks with two protocol versions each make 16 more searches, about 2 s at 250 ms a
    // tick. Counting what the device heard instead of sleeping keeps the test valid on a slow
    // machine, and 20 s is merely the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(
        lab->events(QStringLiteral("search")).size() >= searches + 2 * 8, 20000);
    QVERIFY2(log.events.size() == 1, qPrintable(log.text()));
    finder.stop();
}

// Covers death by silence: the simulator is killed, so nothing announces the end and the finder
// has to notice the missing answers.
void tst_NeroviaDevFinder::diedAfterCheckPeriod()
{
    QProcess *sim = lab->startSim({});
    QVERIFY2(sim, qPrintable(lab->error));
    CNeroviaDevFinder finder;
    Log log(&finder);
    finder.start(250);
    QVERIFY(log.waitFor(1, 5000));
    sim->kill();
    // Once the process is gone no late answer can keep the device alive. At 250 ms a tick, four
    // ticks plus one more check period come to about 2 s, well inside the 6 s allowed below.
    QVERIFY(sim->waitForFinished(5000));
    // Four ticks without an answer, then at most one more check period.
    QVERIFY2(log.waitFor(2, 6000), qPrintable(log.text()));
    QCOMPARE(log.events.at(1).found, false);
    QCOMPARE(log.events.at(1).antId, DevId);
    // Nothing is left to report: five ticks bring no second death.
    QTest::qWait(5 * 250);
    QCOMPARE(log.events.size(), 2);
}

// Each restart in the other mode must add two events, the death of the old mode and the birth of
// the new one, so the expected totals are 1, 3 and 5. The device id stays the same throughout.
void tst_NeroviaDevFinder::modeChangesAreDeathAndBirth()
{
    QProcess *sim = lab->startSim({});
    QVERIFY2(sim, qPrintable(lab->error));
    CNeroviaDevFinder finder;
    finder.setSearchBootLoader(true);
    // The devices take the finder's search interval along, in either mode.
    finder.setDeviceSearchInterval(300);
    Log log(&finder);
    finder.start(1000);
    QVERIFY(log.waitFor(1, 5000));

    // The same device restarts into its bootloader...
    sim->kill();
    QVERIFY(sim->waitForFinished(5000));
    sim = lab->startSim({QStringLiteral("--bootloader"), QStringLiteral("--bootloader-flags"),
        QStringLiteral("1"), QStringLiteral("--bootp-interval"), QStringLiteral("300")});
    QVERIFY2(sim, qPrintable(lab->error));
    QVERIFY2(log.waitFor(3, 5000), qPrintable(log.text()));

    // ... and comes back with its operational software.
    sim->kill();
    QVERIFY(sim->waitForFinished(5000));
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    QVERIFY2(log.waitFor(5, 5000), qPrintable(log.text()));

    // arg() replaces every %1 at once, so all five events must carry the same id. Comparing the
    // whole text also fixes the order: a death has to come before the birth that replaces it.
    QCOMPARE(log.text(),
        QStringLiteral("found %1 operational, died %1 operational, found %1 bootloader, "
                       "died %1 bootloader, found %1 operational")
            .arg(DevId));
    QCOMPARE(log.events.at(2).name, QStringLiteral("Nerovia"));
    QVERIFY2(!log.events.at(2).board.isEmpty(), "the bootloader's properties are filled in");
    QCOMPARE(log.events.at(2).mdapVersion, 11);
    // Goes over deaths as well as births, in both modes: the interval of 300 set before start()
    // must be on every reported device.
    for (const Event &e : std::as_const(log.events))
        QCOMPARE(e.searchInterval, 300);
}

// Two finders look for the same device. "SIM00" matches from the middle of NVSIM0001, while
// "nvsim" would match only if case were ignored.
void tst_NeroviaDevFinder::filter()
{
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    CNeroviaDevFinder other;
    other.setAntIdFilter(QStringLiteral("nvsim"));
    Log otherLog(&other);
    CNeroviaDevFinder finder;
    finder.setAntIdFilter(QStringLiteral("SIM00"));
    Log log(&finder);
    other.start(250);
    finder.start(250);
    // This finder's success proves that the device is up and answering, without which an empty log
    // in the other finder would mean nothing.
    QVERIFY(log.waitFor(1, 5000));
    QCOMPARE(log.events.first().antId, DevId);
    // The device answers the other finder's searches too; five of each heard, none is listed.
    const qsizetype searches = lab->events(QStringLiteral("search")).size();
    QTRY_VERIFY_WITH_TIMEOUT(lab->events(QStringLiteral("search")).size() >= searches + 10, 20000);
    QVERIFY2(otherLog.events.isEmpty(), "the filter is case-sensitive");
}

// Three devices are found, the finder is stopped and started again, and all three must be reported
// as new because stop() cleared what was known.
void tst_NeroviaDevFinder::stopForgetsAndStartReportsAgain()
{
    QVERIFY2(
        lab->startSim({QStringLiteral("--count"), QStringLiteral("3")}), qPrintable(lab->error));
    CNeroviaDevFinder finder;
    Log log(&finder);
    QSignalSpy stopped(&finder, &CNeroviaDevFinder::stopped);
    finder.start(1000);
    QVERIFY2(log.waitFor(3, 5000), qPrintable(log.text()));
    // Leaves time for a repeated report to show up before the number is compared exactly.
    QTest::qWait(600);
    QCOMPARE(log.events.size(), 3);
    finder.stop();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!finder.isRunning());
    // Longer than one tick of 1000 ms, so a timer that was still running would have fired by now.
    QTest::qWait(1500);
    QVERIFY2(log.events.size() == 3, "stop() reports no deaths and searches no more");
    finder.start(1000);
    QVERIFY2(log.waitFor(6, 5000), qPrintable(log.text()));
    // Six births among six events: three from each run, with no death in between.
    QCOMPARE(log.count(true), 6);
    QStringList ids;
    // Skips the three events of the first run. The ids are sorted because the devices may answer
    // in any order.
    for (const Event &e : log.events.mid(3))
        ids << e.antId;
    ids.sort();
    QCOMPARE(ids,
        (QStringList {QStringLiteral("NVSIM0001"), QStringLiteral("NVSIM0002"),
            QStringLiteral("NVSIM0003")}));
    // stop() in any other state only stops the timer.
    finder.stop();
    finder.stop();
    // One signal from the stop() in mid-test and one from the first of these two calls; the second
    // call finds the finder stopped and emits nothing.
    QCOMPARE(stopped.count(), 2);
}

// The simulator speaks version 1.0 alone, which the finder reports as 10. A finder without
// setSearchMdap10() runs alongside and must not see the device.
void tst_NeroviaDevFinder::mdap10()
{
    QVERIFY2(lab->startSim({QStringLiteral("--mdap10-only"), QStringLiteral("--mdap-version"),
                 QStringLiteral("1.0")}),
        qPrintable(lab->error));
    CNeroviaDevFinder only11;
    Log log11(&only11);
    only11.start(500);
    CNeroviaDevFinder both;
    both.setSearchMdap10(true);
    Log log(&both);
    both.start(500);
    QVERIFY2(log.waitFor(1, 5000), "a version 1.0 device is found on its own group");
    QCOMPARE(log.events.first().mdapVersion, 10);
    // Gives the other finder two more ticks of 500 ms, at a time when the device is known to
    // answer.
    QTest::qWait(1000);
    QVERIFY(log11.events.isEmpty());
}

void tst_NeroviaDevFinder::bootLoaderPortBusyIsAWarning()
{
    QVERIFY2(lab->startSim({}), qPrintable(lab->error));
    // Another program holds the BOOTP port for itself.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 67, QUdpSocket::DontShareAddress));
    CNeroviaDevFinder finder;
    finder.setSearchBootLoader(true);
    Log log(&finder);
    QSignalSpy warnings(&finder, &CNeroviaDevFinder::warning);
    finder.start(500);
    // The warning may already have come from within start(). QSignalSpy::wait() counts only new
    // signals, so calling it then would run into its timeout and fail.
    if (warnings.isEmpty())
        QVERIFY(warnings.wait(3000));
    QCOMPARE(warnings.first().at(0).value<CNeroviaDevFinder::Warning>(),
        CNeroviaDevFinder::BootLoaderSearchFailed);
    // Compares just the fixed beginning, since the rest of the message is not settled here.
    QVERIFY2(
        warnings.first().at(1).toString().startsWith(QLatin1String("Failed to bind BOOTP port: ")),
        qPrintable(warnings.first().at(1).toString()));
    // The search by protocol goes on.
    QVERIFY(log.waitFor(1, 5000));
}

// A DHCP server of virtual machines holds the BOOTP port of its own interface, without sharing
// it: a bootloader on the cable into the other port is still heard there, and the warning
// names the interface where none can be.
void tst_NeroviaDevFinder::bootLoaderHeardBesideAPortHeldElsewhere()
{
    QVERIFY(lab->lab.addVeth(lab->hostNs, QStringLiteral("h1"), lab->devNs, QStringLiteral("d1")));
    QVERIFY(lab->lab.addAddress(lab->hostNs, QStringLiteral("h1"), QStringLiteral("10.78.0.1/24")));
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(holder >= 0);
    auto closeHolder = qScopeGuard([holder] { ::close(holder); });
    QVERIFY(::setsockopt(holder, SOL_SOCKET, SO_BINDTODEVICE, "h1", 3) == 0);
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_port = htons(67);
    QVERIFY(::bind(holder, reinterpret_cast<const sockaddr *>(&any), sizeof any) == 0);
    QVERIFY(lab->startSim({QStringLiteral("--bootloader")}));

    CNeroviaDevFinder finder;
    finder.setSearchBootLoader(true);
    Log log(&finder);
    QSignalSpy warnings(&finder, &CNeroviaDevFinder::warning);
    finder.start(500);
    QVERIFY2(log.waitFor(1, 10000), "the bootloader on h0 was not heard");
    QCOMPARE(log.events.first().antId, DevId);
    QCOMPARE(log.events.first().operational, false);
    QCOMPARE(warnings.count(), 1);
    const QString details = warnings.first().at(1).toString();
    QVERIFY2(details.contains(QLatin1String("h1")) && !details.contains(QLatin1String("h0")),
        qPrintable(details));
}

void tst_NeroviaDevFinder::checkPorts()
{
    CNeroviaDevFinder finder;
    QVERIFY(finder.checkPorts());
    {
        // The process's own bootloader service is shared by its downloads: no obstacle.
        CBootLoaderClient own;
        QVERIFY(own.startSearch());
        QVERIFY2(finder.checkPorts(), "the process's own BOOTP port counts as usable");
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Another program holding the port is one.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 67));
    QVERIFY2(!finder.checkPorts(), "the BOOTP port is taken");
}

void tst_NeroviaDevFinder::portsWithoutAddress()
{
    // A second cable into a port that has no address; h0 has one.
    QVERIFY(lab->lab.addVeth(lab->hostNs, QStringLiteral("h1"), lab->devNs, QStringLiteral("d1")));
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            QString out;
            lab->lab.ip(lab->hostNs, {"-o", "link", "show", "h1"}, &out);
            return out.contains("state UP");
        },
        10000));
    CNeroviaDevFinder finder;
    QSignalSpy changed(&finder, &CNeroviaDevFinder::portsWithoutAddressChanged);
    finder.start(100);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(finder.portsWithoutAddress().size(), 1);
    QCOMPARE(finder.portsWithoutAddress().first().adapterName(), QStringLiteral("h1"));
    // Given an address, it is off the list at the next check.
    QVERIFY(lab->lab.addAddress(lab->hostNs, QStringLiteral("h1"), QStringLiteral("10.78.0.1/24")));
    QVERIFY(changed.wait(5000));
    QVERIFY(finder.portsWithoutAddress().isEmpty());
    // A port without a cable is none of them (proved by waiting three checks).
    QVERIFY(lab->lab.ip(lab->devNs, {"link", "set", "d1", "down"}));
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            QString out;
            lab->lab.ip(lab->hostNs, {"-o", "link", "show", "h1"}, &out);
            return !out.contains("state UP");
        },
        10000));
    QVERIFY(lab->lab.ip(lab->hostNs, {"addr", "flush", "dev", "h1"}));
    QTest::qWait(1200);
    QVERIFY(finder.portsWithoutAddress().isEmpty());
    QCOMPARE(changed.count(), 2);
}

bool tst_NeroviaDevFinder::carrier(const QString &port, bool on)
{
    return NeroviaTest::waitFor(
        [&] {
            QString out;
            lab->lab.ip(lab->hostNs, {"-o", "link", "show", port}, &out);
            return out.contains(QLatin1String("LOWER_UP")) == on;
        },
        10000);
}

QString tst_NeroviaDevFinder::addressesOf(const QString &port)
{
    QString out;
    lab->lab.ip(lab->hostNs, {"-4", "-o", "addr", "show", "dev", port}, &out);
    return out.trimmed();
}

void tst_NeroviaDevFinder::temporaryAddressesWhileSearching()
{
    // h2: a cable into a port without an address. h3: the host side of a virtual machine's
    // link, a port of the bridge hb0 (which itself has no address either).
    QVERIFY(lab->lab.addVeth(lab->hostNs, QStringLiteral("h2"), lab->devNs, QStringLiteral("d2")));
    QVERIFY(lab->lab.addVeth(lab->hostNs, QStringLiteral("h3"), lab->devNs, QStringLiteral("d3")));
    QVERIFY(lab->lab.addBridge(lab->hostNs, QStringLiteral("hb0")));
    QVERIFY(lab->lab.ip(lab->hostNs, {"link", "set", "h3", "master", "hb0"}));
    QVERIFY(carrier(QStringLiteral("h2"), true));
    QVERIFY(carrier(QStringLiteral("h3"), true));
    QVERIFY(carrier(QStringLiteral("hb0"), true));

    CNeroviaDevFinder finder;
    finder.setGiveTemporaryAddresses(true);
    QSignalSpy given(&finder, &CNeroviaDevFinder::temporaryAddressGiven);
    QSignalSpy refused(&finder, &CNeroviaDevFinder::temporaryAddressRefused);
    finder.start(100);
    QStringList ports;
    for (const QList<QVariant> &signal : std::as_const(given))
        ports.append(signal.at(0).toString());
    ports.sort();
    QCOMPARE(ports, QStringList({QStringLiteral("h2"), QStringLiteral("hb0")}));
    QCOMPARE(refused.count(), 0);
    QCOMPARE(finder.temporaryAddresses().size(), 2);
    QVERIFY2(addressesOf(QStringLiteral("h2")).contains(QLatin1String(" scope link")),
        qPrintable(addressesOf(QStringLiteral("h2"))));
    // The bridge's port stays as it is, and nobody calls it a port without an address.
    QCOMPARE(addressesOf(QStringLiteral("h3")), QString());
    QVERIFY(finder.portsWithoutAddress().isEmpty());
    // Tried once a run: the next checks ask for nothing more.
    QTest::qWait(900);
    QCOMPARE(given.count(), 2);

    // No device was found there: the addresses go with the search.
    finder.stop();
    QVERIFY(finder.temporaryAddresses().isEmpty());
    QCOMPARE(addressesOf(QStringLiteral("h2")), QString());
    QCOMPARE(addressesOf(QStringLiteral("hb0")), QString());
}

void tst_NeroviaDevFinder::temporaryAddressSharedWithWhoHoldsIt()
{
    QVERIFY(lab->lab.addVeth(lab->hostNs, QStringLiteral("h2"), lab->devNs, QStringLiteral("d2")));
    QVERIFY(carrier(QStringLiteral("h2"), true));
    // A device found there in an earlier search keeps the port's address.
    std::shared_ptr<CAddressLease> kept = CAddressLease::share(QStringLiteral("h2"));
    QVERIFY2(kept->isHeld(), qPrintable(kept->errorString()));
    const QString held = addressesOf(QStringLiteral("h2"));

    CNeroviaDevFinder finder;
    finder.setGiveTemporaryAddresses(true);
    QSignalSpy given(&finder, &CNeroviaDevFinder::temporaryAddressGiven);
    finder.start(100);
    QCOMPARE(given.count(), 1);
    QCOMPARE(given.first().at(0).toString(), QStringLiteral("h2"));
    QCOMPARE(given.first().at(1).value<CIpAddress>(), kept->address());
    QCOMPARE(addressesOf(QStringLiteral("h2")), held);
    // The search's end leaves the holder's address alone; the holder's takes it away.
    finder.stop();
    QCOMPARE(addressesOf(QStringLiteral("h2")), held);
    kept.reset();
    QCOMPARE(addressesOf(QStringLiteral("h2")), QString());
}

// Provides a QCoreApplication, whose event loop the timers, sockets and child processes need,
// without requiring a display.
QTEST_GUILESS_MAIN(tst_NeroviaDevFinder)
#include "tst_neroviadevfinder.moc"
