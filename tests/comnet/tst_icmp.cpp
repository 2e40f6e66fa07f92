/*
 * Drives CIcmp against hosts built from network namespaces, so that each outcome of a probe can be
 * provoked without an outside network. Before each test row init() builds a fresh lab and moves
 * the process into the host namespace; the CIcmp objects a test makes afterwards send from there.
 * A probe starts with ping(), returns at once, and ends in the event loop with either echoReply or
 * timeout, which the tests count with signal spies. The lab needs root, so initTestCase() decides
 * for the whole class whether it runs.
 */
#include "icmp.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// host h0 10.240.0.1/24 -- p0 10.240.0.2/24 live
// host h1 10.241.0.1/24 -- r0 10.241.0.254/24 router r1 10.242.0.254/24 -- f0 10.242.0.2/24 far
struct Lab
{
    NeroviaTest::NetnsLab lab;
    // The names addNamespace() handed back, used in the later lab calls; an empty one means the
    // namespace was not made.
    QString host, live, router, far;

    // The chain stops at the first step that fails and leaves the reason in lab.lastError(). The
    // order matters: an interface must exist before it gets an address, and a gateway must be on a
    // connected subnet before a route can name it. Entering the host comes last, when the rest
    // stands.
    bool make()
    {
        host = lab.addNamespace(QStringLiteral("host"));
        live = lab.addNamespace(QStringLiteral("live"));
        router = lab.addNamespace(QStringLiteral("router"));
        far = lab.addNamespace(QStringLiteral("far"));
        return !host.isEmpty() && !live.isEmpty() && !router.isEmpty() && !far.isEmpty()
            && lab.addVeth(host, QStringLiteral("h0"), live, QStringLiteral("p0"))
            && lab.addAddress(host, QStringLiteral("h0"), QStringLiteral("10.240.0.1/24"))
            && lab.addAddress(live, QStringLiteral("p0"), QStringLiteral("10.240.0.2/24"))
            && lab.addVeth(host, QStringLiteral("h1"), router, QStringLiteral("r0"))
            && lab.addVeth(router, QStringLiteral("r1"), far, QStringLiteral("f0"))
            && lab.addAddress(host, QStringLiteral("h1"), QStringLiteral("10.241.0.1/24"))
            && lab.addAddress(router, QStringLiteral("r0"), QStringLiteral("10.241.0.254/24"))
            && lab.addAddress(router, QStringLiteral("r1"), QStringLiteral("10.242.0.254/24"))
            && lab.addAddress(far, QStringLiteral("f0"), QStringLiteral("10.242.0.2/24"))
            && lab.ip(host, {"route", "add", "10.242.0.0/24", "via", "10.241.0.254"})
            && lab.ip(far, {"route", "add", "default", "via", "10.242.0.254"})
            && lab.run(router, {"sysctl", "-qw", "net.ipv4.ip_forward=1"}) && lab.enter(host);
    }

    // Linux lets a process open an ICMP datagram socket only if one of its groups lies in
    // ping_group_range. The range 0 to 2147483647 admits root's group 0, while 1 to 0 is empty and
    // admits nobody, which leaves the probe only a raw socket.
    bool allowDatagramSockets(bool allow)
    {
        return lab.run(host,
            {QStringLiteral("sysctl"), QStringLiteral("-qw"),
                allow ? QStringLiteral("net.ipv4.ping_group_range=0 2147483647")
                      : QStringLiteral("net.ipv4.ping_group_range=1 0")});
    }
};

} // namespace

class tst_CIcmp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void echoReplyFromLiveHost_data();
    void echoReplyFromLiveHost();
    void silentAddressTimesOut_data();
    void silentAddressTimesOut();
    void hostTwoHopsAwayTimesOut();
    void requestOnTheWire();
    void pingWhileBusyIsRefused();
    void pingAgainFromSlot();
    void deletedWhilePending();
    void oddTargets_data();
    void oddTargets();

private:
    // Replaced for each test row, so that a sysctl set by one row does not reach the next.
    std::unique_ptr<Lab> m_lab;
};

void tst_CIcmp::initTestCase()
{
    // A skip or failure here in initTestCase() keeps the test functions from running, so none of
    // them repeats the check.
    NEROVIA_REQUIRE_ROOT();
}

void tst_CIcmp::init()
{
    m_lab = std::make_unique<Lab>();
    QVERIFY2(m_lab->make(), qPrintable(m_lab->lab.lastError()));
}

void tst_CIcmp::cleanup()
{
    m_lab.reset();
}

void tst_CIcmp::echoReplyFromLiveHost_data()
{
    QTest::addColumn<bool>("datagram");
    QTest::newRow("raw socket") << false;
    QTest::newRow("datagram socket") << true;
}

void tst_CIcmp::echoReplyFromLiveHost()
{
    QFETCH(bool, datagram);
    QVERIFY(m_lab->allowDatagramSockets(datagram));
    CIcmp icmp(nullptr, "probe");
    QSignalSpy replies(&icmp, &CIcmp::echoReply);
    QSignalSpy timeouts(&icmp, &CIcmp::timeout);
    // Starts as true so that the check below fails if the slot never ran.
    bool busyInSlot = true;
    connect(&icmp, &CIcmp::echoReply, this, [&] { busyInSlot = icmp.isBusy(); });
    const CIpAddress target(QStringLiteral("10.240.0.2/24"));
    QVERIFY(icmp.ping(target, 1000));
    QVERIFY(icmp.isBusy());
    // Nothing happens before the caller returns to the event loop.
    QCOMPARE(replies.count() + timeouts.count(), 0);
    QVERIFY2(replies.wait(5000), "no echo reply");
    QCOMPARE(timeouts.count(), 0);
    // The probe must already be idle when its signal is emitted; otherwise a slot could not start
    // the next ping.
    QVERIFY(!busyInSlot);
    QVERIFY(!icmp.isBusy());
    QCOMPARE(icmp.socketKind(), datagram ? CIcmp::DatagramSocket : CIcmp::RawSocket);
    // An echo reply carries no prefix length, so the /24 can only come from the target given to
    // ping().
    QCOMPARE(icmp.replyAddress().toString(true), QStringLiteral("10.240.0.2/24"));
    QCOMPARE(icmp.target().toString(true), QStringLiteral("10.240.0.2/24"));
    QVERIFY(icmp.roundTripTime() >= 0);
    // Leaves time for a stray second signal before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(replies.count(), 1);
}

void tst_CIcmp::silentAddressTimesOut_data()
{
    // The same two socket kinds apply, so the rows are shared.
    echoReplyFromLiveHost_data();
}

void tst_CIcmp::silentAddressTimesOut()
{
    QFETCH(bool, datagram);
    QVERIFY(m_lab->allowDatagramSockets(datagram));
    CIcmp icmp;
    QSignalSpy replies(&icmp, &CIcmp::echoReply);
    QSignalSpy timeouts(&icmp, &CIcmp::timeout);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(icmp.ping(CIpAddress(QStringLiteral("10.240.0.77/24")), 50));
    QVERIFY2(timeouts.wait(5000), "no timeout");
    // Never before the probe's own time-out has run out.
    QVERIFY2(clock.elapsed() >= 50, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(replies.count(), 0);
    // After a time-out replyAddress() gives the address that was asked, which lets a slot tell
    // which probe ended.
    QCOMPARE(icmp.replyAddress().toString(true), QStringLiteral("10.240.0.77/24"));
}

void tst_CIcmp::hostTwoHopsAwayTimesOut()
{
    // The far host answers an ordinary ping through the router...
    QString out;
    // This control run shows that routes and forwarding work, so that the time-out below can be
    // put down to the probe alone.
    QVERIFY2(
        m_lab->lab.run(m_lab->host, {"ping", "-c1", "-W2", "10.242.0.2"}, &out), qPrintable(out));
    // ...but not the probe, whose time-to-live ends at the router.
    CIcmp icmp;
    QSignalSpy replies(&icmp, &CIcmp::echoReply);
    QSignalSpy timeouts(&icmp, &CIcmp::timeout);
    QVERIFY(icmp.ping(CIpAddress(QStringLiteral("10.242.0.2")), 300));
    QVERIFY(timeouts.wait(5000));
    QCOMPARE(replies.count(), 0);
    QCOMPARE(icmp.replyAddress().toString(false), QStringLiteral("10.242.0.2"));
}

void tst_CIcmp::requestOnTheWire()
{
    if (QStandardPaths::findExecutable(QStringLiteral("tcpdump")).isEmpty())
        QFAIL("tcpdump is missing (scripts/packages.txt)");
    // With -c 1 tcpdump exits after the first packet, the request, so the reply is not in the
    // text. The -l option flushes each line, and -v adds the time-to-live and length.
    QProcess *capture = m_lab->lab.start(
        m_lab->live, {"tcpdump", "-nn", "-v", "-x", "-l", "-c", "1", "-i", "p0", "icmp"});
    // tcpdump says "listening on" once it captures.
    QElapsedTimer t;
    t.start();
    QByteArray seen;
    // Waits in slices of 100 ms and gathers the output, since the words may arrive in pieces.
    // Sending earlier could let the request pass before the capture is on.
    while (!seen.contains("listening on") && t.elapsed() < 5000) {
        capture->waitForReadyRead(100);
        seen += capture->readAll();
    }
    QVERIFY2(seen.contains("listening on"), seen.constData());
    CIcmp icmp;
    QSignalSpy replies(&icmp, &CIcmp::echoReply);
    QVERIFY(icmp.ping(CIpAddress(QStringLiteral("10.240.0.2")), 1000));
    QVERIFY(replies.wait(5000));
    QVERIFY(capture->waitForFinished(5000));
    seen += capture->readAll();
    const QString text = QString::fromLatin1(seen);
    // The comma is part of the match, so that "ttl 128," does not pass.
    QVERIFY2(text.contains(QStringLiteral("ttl 1,")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("ICMP echo request")), qPrintable(text));
    // 20 bytes of IP header, 8 of ICMP header and 32 of payload make 60.
    QVERIFY2(text.contains(QStringLiteral("length 60")), qPrintable(text));
    // The hex dump ends with the 32 payload bytes: 'E' is 0x45.
    QVERIFY2(text.count(QStringLiteral("4545")) >= 16, qPrintable(text));
}

void tst_CIcmp::pingWhileBusyIsRefused()
{
    CIcmp icmp;
    QSignalSpy replies(&icmp, &CIcmp::echoReply);
    QSignalSpy timeouts(&icmp, &CIcmp::timeout);
    QVERIFY(icmp.ping(CIpAddress(QStringLiteral("10.240.0.2")), 1000));
    // The refused call must leave the running probe alone: with its 50 ms limit and other target
    // it would otherwise show up as a time-out or a changed target().
    QVERIFY(!icmp.ping(CIpAddress(QStringLiteral("10.240.0.99")), 50));
    QVERIFY(replies.wait(5000));
    QCOMPARE(timeouts.count(), 0);
    QCOMPARE(icmp.target().toString(false), QStringLiteral("10.240.0.2"));
}

void tst_CIcmp::pingAgainFromSlot()
{
    CIcmp icmp;
    QStringList log;
    CIpAddress next(QStringLiteral("10.240.0.5/24"));
    connect(&icmp, &CIcmp::timeout, this, [&] {
        log << QStringLiteral("timeout ") + icmp.replyAddress().toString(false);
        // Steps on from the address that just timed out: .5 leads to .6 and .6 to .7. The third
        // time-out finds three log entries and starts no further ping.
        next = icmp.replyAddress().nextHost();
        if (log.size() < 3)
            QVERIFY(icmp.ping(next, 30));
    });
    // Logged as well, so that an unexpected answer spoils the comparison below.
    connect(&icmp, &CIcmp::echoReply, this,
        [&] { log << QStringLiteral("reply ") + icmp.replyAddress().toString(false); });
    QVERIFY(icmp.ping(next, 30));
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 3, 5000);
    QCOMPARE(log, (QStringList {"timeout 10.240.0.5", "timeout 10.240.0.6", "timeout 10.240.0.7"}));
}

// Covers deletion at two stages, while waiting for the reply and before the event loop has sent
// the request. The waits after each deletion give a leftover timer or socket event the chance to
// reach the dead object.
void tst_CIcmp::deletedWhilePending()
{
    QPointer<CIcmp> icmp = new CIcmp;
    QVERIFY(icmp->ping(CIpAddress(QStringLiteral("10.240.0.77")), 200));
    QTest::qWait(30); // the request is out, the wait is on
    delete icmp.data();
    QTest::qWait(300);
    auto *early = new CIcmp;
    QVERIFY(early->ping(CIpAddress(QStringLiteral("10.240.0.2")), 200));
    delete early; // before the request went out
    QTest::qWait(50);
}

void tst_CIcmp::oddTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("answered");
    QTest::newRow("own loopback") << "127.0.0.1" << true;
    QTest::newRow("own address") << "10.240.0.1" << true;
    QTest::newRow("limited broadcast") << "255.255.255.255" << false;
    QTest::newRow("subnet broadcast") << "10.240.0.255" << false;
    QTest::newRow("multicast") << "224.0.0.1" << false;
    // The host has routes to the lab's three subnets but no default route, so this address cannot
    // be reached.
    QTest::newRow("no route") << "192.0.2.1" << false;
}

void tst_CIcmp::oddTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, answered);
    CIcmp icmp;
    QSignalSpy replies(&icmp, &CIcmp::echoReply);
    QSignalSpy timeouts(&icmp, &CIcmp::timeout);
    // ping() accepts even a target it cannot send to; that failure too is reported later, as a
    // time-out.
    QVERIFY(icmp.ping(CIpAddress(target), 100));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count() + timeouts.count(), 1, 5000);
    QCOMPARE(replies.count(), answered ? 1 : 0);
    QVERIFY(!icmp.isBusy());
}

QTEST_GUILESS_MAIN(tst_CIcmp)
#include "tst_icmp.moc"
