/*
 * Exercises CUdpServer, its broadcast and multicast variants and CUdpSocket in real network
 * namespaces. A test that needs peers builds a Lab, which moves the test process into the host
 * namespace, so the servers run in this process while socat sends and receives in the peers.
 * Signal spies record what a server emits, and socat's output shows what went out on the wire.
 * Receivers have to be listening before a server writes, and spies attached before the event they
 * count. Run with "--bind-helper PORT", the same binary opens one server and prints the outcome,
 * which privilegedPortIsInaccessible() reads from an unprivileged child.
 */
#include "broadcastserver.h"
#include "ipmonitor.h"
#include "ipmonitordrv_p.h"
#include "multicastserver.h"
#include "netnslab.h"
#include "testsupport.h"
#include "udpserver.h"
#include "udpsocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkDatagram>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <cstdio>
#include <memory>

using ReadArgs = QPair<QString, QByteArray>;

namespace {

// A link-local multicast address, which routers do not forward: a datagram to it stays on the link
// it was sent on.
const QString Group = QStringLiteral("224.0.0.103");

// readyRead is overloaded, so each form is picked by its signature. In a spy on this one, argument
// 0 is the receiving interface, 1 the sender's address, 2 its port and 3 the data.
auto fullRead = qOverload<const CIpInterface &, const CIpAddress &, quint16, const QByteArray &>(
    &CUdpServer::readyRead);
// In a spy on this one the data is argument 1.
auto shortRead = qOverload<const CIpInterface &, const QByteArray &>(&CUdpServer::readyRead);

// The host namespace "host" with two interfaces, each joined by a veth pair to a peer
// namespace of its own (whose default route is its veth):
//                        peer0 p0 10.230.0.2/24 -- h0 10.230.0.1/24 [host]
//                        h1 10.231.0.1/24 -- p1 10.231.0.2/24 peer1
struct Lab
{
    NeroviaTest::NetnsLab lab;
    QString host, peer0, peer1;

    // With secondInterface false the peer1 namespace still exists but has no link, and the host
    // has only h0 beside its loopback, so a server there opens one socket.
    bool make(bool secondInterface = true)
    {
        host = lab.addNamespace(QStringLiteral("host"));
        peer0 = lab.addNamespace(QStringLiteral("peera"));
        peer1 = lab.addNamespace(QStringLiteral("peerb"));
        if (host.isEmpty() || peer0.isEmpty() || peer1.isEmpty())
            return false;
        if (!lab.addVeth(host, QStringLiteral("h0"), peer0, QStringLiteral("p0"))
            || !lab.addAddress(host, QStringLiteral("h0"), QStringLiteral("10.230.0.1/24"))
            || !lab.addAddress(peer0, QStringLiteral("p0"), QStringLiteral("10.230.0.2/24"))
            || !lab.ip(peer0, {"route", "add", "default", "dev", "p0"}))
            return false;
        if (secondInterface
            && (!lab.addVeth(host, QStringLiteral("h1"), peer1, QStringLiteral("p1"))
                || !lab.addAddress(host, QStringLiteral("h1"), QStringLiteral("10.231.0.1/24"))
                || !lab.addAddress(peer1, QStringLiteral("p1"), QStringLiteral("10.231.0.2/24"))
                || !lab.ip(peer1, {"route", "add", "default", "dev", "p1"})))
            return false;
        // Comes last, when the network is complete: the sockets and servers a test creates from
        // here on belong to the host namespace.
        return lab.enter(host);
    }

    // A datagram with text from a peer, through socat.
    bool send(const QString &ns, const QString &text, const QString &address, quint16 port,
        const QString &options = QString())
    {
        // The text lands inside single quotes as printf's format, so it must hold no quote,
        // percent sign or backslash. Options are appended to the socat address as they are and so
        // start with a comma.
        const QString command = QStringLiteral("printf '%1' | socat -u - UDP-DATAGRAM:%2:%3%4")
                                    .arg(text, address)
                                    .arg(port)
                                    .arg(options);
        // The shell's status is that of socat, the last command in the pipe. It tells that the
        // datagram was sent, not that anyone received it.
        return lab.run(ns, {QStringLiteral("bash"), QStringLiteral("-c"), command});
    }

    // A socat receiver in a peer that prints the sender and the first datagram it gets.
    QProcess *receive(const QString &ns, quint16 port, const QString &options = QString())
    {
        // UDP-RECVFROM takes one datagram and then ends, which is what finished() waits for. The
        // shell command prints the sender's address first, so a test can tell which interface the
        // datagram left by.
        QProcess *p = lab.start(ns,
            {QStringLiteral("socat"), QStringLiteral("-u"),
                QStringLiteral("UDP-RECVFROM:%1%2").arg(port).arg(options),
                QStringLiteral("SYSTEM:echo \"from $SOCAT_PEERADDR\"; cat; echo")});
        QElapsedTimer t;
        t.start();
        // A datagram sent before socat has bound its port would be lost, so this polls ss until
        // the port shows up. After 5 s the process is returned anyway, and finished() then reports
        // that nothing came.
        while (t.elapsed() < 5000) {
            QString out;
            lab.run(ns,
                {QStringLiteral("ss"), QStringLiteral("-Huln"),
                    QStringLiteral("sport = :%1").arg(port)},
                &out);
            if (!out.trimmed().isEmpty())
                return p;
            QTest::qWait(20);
        }
        return p;
    }

    // Looks the name up in the monitor's current configuration and gives null if it is not there.
    // Tests that dereference the result at once count on make() having created the interface.
    const CIpInterface *iface(const QString &name)
    {
        for (const CIpInterface &i : CIpMonitor::hostConfig().interfaces()) {
            if (i.adapterName() == name)
                return &i;
        }
        return nullptr;
    }
};

// Waits for a receiver to end after its one datagram. On a timeout it returns text that matches no
// expected content, so the check that follows fails with a readable message.
QString finished(QProcess *p)
{
    if (!p->waitForFinished(5000))
        return QStringLiteral("<nothing received>");
    return QString::fromLatin1(p->readAll());
}

} // namespace

class tst_CUdpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void broadcastOnPort67ArrivesOnItsInterface();
    void broadcastServerSendsOutOfOneInterface();
    void multicastAcrossNamespaces();
    void ownDatagramsDroppedUnlessReceiveOwn();
    void twoInterfacesTwoSocketsBeforeOpened();
    void plainServerSendsOnEveryInterface();
    void addressChangeRebinds();
    void prefixChangeKeepsSocket();
    void alreadyBound();
    void privilegedPortIsInaccessible();
    void interfaceFilter();
    void loopbackOnly();
    void multicastOnLoopback();
    void secondOpenAndCloseStates();
    void oversizedDatagramIsCut();
    void unreachablePortKeepsSocketWorking();
    void serverDeletedFromItsReadSlot();
    void socketBindAndSignals();
    void errorTexts();
};

void tst_CUdpServer::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    // Checked once up front; otherwise every test with a peer would fail later, with a less
    // telling message.
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        QFAIL("socat is missing (scripts/packages.txt)");
}

void tst_CUdpServer::broadcastOnPort67ArrivesOnItsInterface()
{
    Lab l;
    QVERIFY2(l.make(), qPrintable(l.lab.lastError()));
    CBroadcastServer server(67, nullptr, "bootps");
    QSignalSpy reads(&server, fullRead);
    QSignalSpy shortReads(&server, shortRead);
    server.open();
    QCOMPARE(server.lastError(), CUdpServer::NoError);
    // One socket each for h0 and h1; the loopback interface gets none.
    QCOMPARE(server.socketCount(), 2u);

    // bind=:68 fixes the sender's port, which is checked below. socat also needs its broadcast
    // option before the system lets it send to such an address.
    QVERIFY2(l.send(l.peer1, QStringLiteral("request-b"), QStringLiteral("255.255.255.255"), 67,
                 QStringLiteral(",broadcast,bind=:68")),
        qPrintable(l.lab.lastError()));
    // Waiting here, before peer0 sends, fixes the order of the recorded reads: index 0 is from h1,
    // index 1 from h0.
    QVERIFY2(reads.wait(5000), "no broadcast arrived");
    QVERIFY(l.send(l.peer0, QStringLiteral("request-a"), QStringLiteral("255.255.255.255"), 67,
        QStringLiteral(",broadcast,bind=:68")));
    // Passes at once if the datagram has already been read, where the spy's wait() would want yet
    // another signal.
    QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 2, 5000);
    QTest::qWait(200); // a copy on the wrong interface would be here by now
    QCOMPARE(reads.count(), 2);
    // Each datagram is announced through both overloads, once each.
    QCOMPARE(shortReads.count(), 2);

    const CIpInterface first = reads.at(0).at(0).value<CIpInterface>();
    QCOMPARE(first.adapterName(), QStringLiteral("h1"));
    QCOMPARE(first.address(0).toString(true), QStringLiteral("10.231.0.1/24"));
    QCOMPARE(reads.at(0).at(1).value<CIpAddress>().toString(false), QStringLiteral("10.231.0.2"));
    QCOMPARE(reads.at(0).at(2).value<quint16>(), quint16(68));
    QCOMPARE(reads.at(0).at(3).toByteArray(), QByteArray("request-b"));
    QCOMPARE(reads.at(1).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h0"));
    QCOMPARE(reads.at(1).at(3).toByteArray(), QByteArray("request-a"));
    QCOMPARE(shortReads.at(1).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h0"));
    QCOMPARE(shortReads.at(1).at(1).toByteArray(), QByteArray("request-a"));
}

void tst_CUdpServer::broadcastServerSendsOutOfOneInterface()
{
    Lab l;
    QVERIFY2(l.make(), qPrintable(l.lab.lastError()));
    CBroadcastServer server(6767);
    server.open();
    QCOMPARE(server.socketCount(), 2u);
    // Both receivers are listening before the first write, since nothing would be kept for a late
    // one.
    QProcess *a = l.receive(l.peer0, 6868);
    QProcess *b = l.receive(l.peer1, 6868);
    const CIpInterface *h1 = l.iface(QStringLiteral("h1"));
    QVERIFY(h1);
    const QByteArray reply("reply-on-h1");
    QCOMPARE(server.writeBlock(reply.constData(), uint(reply.size()),
                 QHostAddress(QStringLiteral("255.255.255.255")), 6868, *h1),
        int(reply.size()));
    const QString got = finished(b);
    QVERIFY2(got.contains(QStringLiteral("from 10.231.0.1")), qPrintable(got));
    QVERIFY2(got.contains(QStringLiteral("reply-on-h1")), qPrintable(got));
    // Without an interface: one copy only, out of the first usable socket (h0).
    const QByteArray any("any");
    QCOMPARE(server.writeBlock(any.constData(), uint(any.size()),
                 QHostAddress(QStringLiteral("255.255.255.255")), 6868),
        int(any.size()));
    // A receiver shows the first datagram it gets. That this one shows "any" also proves that the
    // reply meant for h1 did not leave through h0.
    const QString gotA = finished(a);
    QVERIFY2(
        gotA.contains(QStringLiteral("from 10.230.0.1")) && gotA.contains("any"), qPrintable(gotA));
}

void tst_CUdpServer::multicastAcrossNamespaces()
{
    Lab l;
    QVERIFY2(l.make(), qPrintable(l.lab.lastError()));
    CMulticastServer server(5703, QHostAddress(Group));
    QCOMPARE(server.groupAddress(), QHostAddress(Group));
    QSignalSpy reads(&server, fullRead);
    server.open();
    QCOMPARE(server.socketCount(), 2u);

    // The fixed source port 5704 differs from the server's own, so the check below can tell the
    // sender's port from the local one.
    QVERIFY2(
        l.send(l.peer0, QStringLiteral("to-group"), Group, 5703, QStringLiteral(",bind=:5704")),
        qPrintable(l.lab.lastError()));
    QVERIFY2(reads.wait(5000), "no group datagram arrived");
    QCOMPARE(reads.at(0).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h0"));
    QCOMPARE(reads.at(0).at(1).value<CIpAddress>().toString(false), QStringLiteral("10.230.0.2"));
    QCOMPARE(reads.at(0).at(2).value<quint16>(), quint16(5704));
    QCOMPARE(reads.at(0).at(3).toByteArray(), QByteArray("to-group"));

    // A unicast answer to the server's port arrives as well.
    QVERIFY(l.send(l.peer1, QStringLiteral("unicast"), QStringLiteral("10.231.0.1"), 5703));
    QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 2, 5000);
    QCOMPARE(reads.at(1).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h1"));

    // And the server's group writes reach a group member on the chosen interface only.
    QProcess *member1
        = l.receive(l.peer1, 5703, QStringLiteral(",ip-add-membership=%1:10.231.0.2").arg(Group));
    const CIpInterface *h1 = l.iface(QStringLiteral("h1"));
    QVERIFY(h1);
    const QByteArray search("search");
    // No address is given and the port is 0, yet the member listens on 5703: the datagram has to
    // go to the server's group on the server's own port.
    QCOMPARE(
        server.writeBlock(search.constData(), uint(search.size()), 0, *h1), int(search.size()));
    const QString got = finished(member1);
    QVERIFY2(
        got.contains(QStringLiteral("from 10.231.0.1")) && got.contains("search"), qPrintable(got));
    QCOMPARE(reads.count(), 2); // its own group datagram was dropped
}

void tst_CUdpServer::ownDatagramsDroppedUnlessReceiveOwn()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    CMulticastServer server(5705, QHostAddress(Group));
    QSignalSpy reads(&server, fullRead);
    server.open();
    QVERIFY(!server.receiveOwn());
    const CIpInterface *h0 = l.iface(QStringLiteral("h0"));
    QVERIFY(h0);
    // Multicast is looped back to members on the sending host, so the server's socket receives
    // this datagram itself and has to drop it by its source.
    QVERIFY(server.writeBlock("mine", 4, 0, *h0) == 4);
    // The peer's datagram comes after the host's own has looped back.
    QVERIFY(l.send(l.peer0, QStringLiteral("theirs"), Group, 5705));
    QVERIFY(reads.wait(5000));
    QTest::qWait(100);
    QCOMPARE(reads.count(), 1);
    QCOMPARE(reads.at(0).at(3).toByteArray(), QByteArray("theirs"));

    // Changed while the server is open; the next datagram must follow the new setting without a
    // reopen.
    server.setReceiveOwn(true);
    QVERIFY(server.receiveOwn());
    QVERIFY(server.writeBlock("mine", 4, 0, *h0) == 4);
    QVERIFY(reads.wait(5000));
    QCOMPARE(reads.at(1).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h0"));
    // The looped datagram carries the host's own address and the server's port as its sender.
    QCOMPARE(reads.at(1).at(1).value<CIpAddress>().toString(false), QStringLiteral("10.230.0.1"));
    QCOMPARE(reads.at(1).at(2).value<quint16>(), quint16(5705));
    QCOMPARE(reads.at(1).at(3).toByteArray(), QByteArray("mine"));
}

void tst_CUdpServer::twoInterfacesTwoSocketsBeforeOpened()
{
    Lab l;
    QVERIFY2(l.make(), qPrintable(l.lab.lastError()));
    CUdpServer server(5710, nullptr, "plain");
    QStringList log;
    // Connected before open(), which emits these signals before it returns: the log is compared
    // right after the call, with no event loop in between. State 1 holds while interfaces are
    // being added, between 0 for closed and 2 for open.
    connect(&server, &CUdpServer::interfaceAdded, this, [&](const CIpInterface &i) {
        log << QStringLiteral("added ") + i.adapterName();
        QCOMPARE(server.state(), 1);
    });
    connect(&server, &CUdpServer::opened, this, [&] { log << QStringLiteral("opened"); });
    QCOMPARE(server.state(), 0);
    server.open();
    // opened comes last, so a slot connected to it finds the sockets of both interfaces in place.
    QCOMPARE(log, (QStringList {"added h0", "added h1", "opened"}));
    QCOMPARE(server.state(), 2);
    QVERIFY(server.isOpen());
    QCOMPARE(server.socketCount(), 2u);
    QCOMPARE(server.port(), quint16(5710));
    QCOMPARE(server.port(*l.iface(QStringLiteral("h0"))), quint16(5710));
    QCOMPARE(server.port(*l.iface(QStringLiteral("h1"))), quint16(5710));
    // An interface without a socket reports port 0.
    QCOMPARE(server.port(*l.iface(QStringLiteral("lo"))), quint16(0));
    // The host configuration counts the loopback too, so it shows three interfaces for two
    // sockets.
    QCOMPARE(server.hostConfig().interfaceCount(), 3);

    // Each socket is tied to its own interface, though both listen on the same port.
    QString out;
    QVERIFY(l.lab.run(l.host, {"ss", "-Huan", "sport = :5710"}, &out));
    QVERIFY2(out.contains(QStringLiteral("%h0")) && out.contains(QStringLiteral("%h1")),
        qPrintable(out));
}

void tst_CUdpServer::plainServerSendsOnEveryInterface()
{
    Lab l;
    QVERIFY2(l.make(), qPrintable(l.lab.lastError()));
    CUdpServer server(5711);
    server.open();
    // Each peer joins the group on its own veth. A receiver ends after one datagram, so the second
    // half of the test starts new ones on another port.
    QProcess *a = l.receive(l.peer0, 5712, QStringLiteral(",ip-add-membership=%1:p0").arg(Group));
    QProcess *b = l.receive(l.peer1, 5712, QStringLiteral(",ip-add-membership=%1:p1").arg(Group));
    // Null interface: one copy per interface, result 0.
    QCOMPARE(server.writeBlock("all", 3, QHostAddress(Group), 5712), 0);
    const QString gotA = finished(a), gotB = finished(b);
    QVERIFY2(gotA.contains("from 10.230.0.1") && gotA.contains("all"), qPrintable(gotA));
    QVERIFY2(gotB.contains("from 10.231.0.1") && gotB.contains("all"), qPrintable(gotB));

    // An interface without a socket does the same.
    QProcess *c = l.receive(l.peer0, 5713, QStringLiteral(",ip-add-membership=%1:p0").arg(Group));
    QProcess *d = l.receive(l.peer1, 5713, QStringLiteral(",ip-add-membership=%1:p1").arg(Group));
    // An interface the host does not have. It must not make the write fail or send nothing, but
    // fall back to one copy per interface.
    CIpInterface stranger(999);
    stranger.addAddress(CIpAddress(QStringLiteral("10.99.0.1/24")));
    QCOMPARE(server.writeBlock("again", 5, QHostAddress(Group), 5713, stranger), 0);
    QVERIFY(finished(c).contains("again"));
    QVERIFY(finished(d).contains("again"));
}

void tst_CUdpServer::addressChangeRebinds()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    CUdpServer server(5720);
    QSignalSpy added(&server, &CUdpServer::interfaceAdded);
    QSignalSpy removed(&server, &CUdpServer::interfaceRemoved);
    QSignalSpy reads(&server, fullRead);
    server.open();
    QCOMPARE(added.count(), 1);
    // The change is made by ip, not timed: polled often it is seen sooner.
    CIpMonitorDrv::instance()->setPollInterval(100);

    // The old address goes first and a different one takes its place, so the server has to give up
    // its socket and open one for the new address.
    QVERIFY(l.lab.ip(l.host, {"addr", "del", "10.230.0.1/24", "dev", "h0"}));
    QVERIFY(l.lab.ip(l.host, {"addr", "add", "10.230.0.5/24", "dev", "h0"}));
    // The first interfaceAdded came from open(), so this waits for the second, at index 1 below.
    QVERIFY2(added.wait(6000), "no interfaceAdded after the address changed");
    QCOMPARE(removed.count(), 1);
    // The removed interface is reported with the address it had, not with the new one.
    QCOMPARE(removed.at(0).at(0).value<CIpInterface>().address(0).toString(false),
        QStringLiteral("10.230.0.1"));
    QCOMPARE(added.at(1).at(0).value<CIpInterface>().address(0).toString(false),
        QStringLiteral("10.230.0.5"));
    QCOMPARE(server.socketCount(), 1u);

    // The signals alone do not prove a working socket; a datagram to the new address does.
    QVERIFY(l.send(l.peer0, QStringLiteral("to-new"), QStringLiteral("10.230.0.5"), 5720));
    QVERIFY(reads.wait(5000));
    QCOMPARE(reads.at(0).at(0).value<CIpInterface>().address(0).toString(false),
        QStringLiteral("10.230.0.5"));
    QCOMPARE(reads.at(0).at(3).toByteArray(), QByteArray("to-new"));
}

void tst_CUdpServer::prefixChangeKeepsSocket()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    // A monitor beside the server tells when the change has been noticed. Without it the zero
    // counts below could just mean that nothing had been looked at yet.
    CIpMonitor monitor;
    CIpMonitorDrv::instance()->setPollInterval(100);
    QSignalSpy monitorChanged(&monitor, &CIpMonitor::interfaceChanged);
    CUdpServer server(5721);
    server.open();
    // These spies are attached after open(), so the interfaceAdded it emits is not counted and 0
    // is the right number below.
    QSignalSpy added(&server, &CUdpServer::interfaceAdded);
    QSignalSpy removed(&server, &CUdpServer::interfaceRemoved);
    QSignalSpy closed(&server, &CUdpServer::closed);
    QVERIFY(l.lab.ip(l.host, {"addr", "flush", "dev", "h0"}));
    // The same address returns with /16 in place of /24. The server must not take the new prefix
    // for a new address.
    QVERIFY(l.lab.ip(l.host, {"addr", "add", "10.230.0.1/16", "dev", "h0"}));
    QVERIFY2(monitorChanged.wait(6000), "the monitor saw no change");
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(server.socketCount(), 1u);
    QSignalSpy reads(&server, fullRead);
    // The socket must not only still be counted but also still receive.
    QVERIFY(l.send(l.peer0, QStringLiteral("still"), QStringLiteral("10.230.0.1"), 5721));
    QVERIFY(reads.wait(5000));
}

void tst_CUdpServer::alreadyBound()
{
    Lab l;
    QVERIFY2(l.make(), qPrintable(l.lab.lastError()));
    // Another program holds the port on every address, without sharing it.
    QUdpSocket holder;
    // DontShareAddress makes the hold exclusive, so the server's binds on h0 and h1 both fail.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 5730, QUdpSocket::DontShareAddress));
    CUdpServer server(5730);
    QSignalSpy errors(&server, &CUdpServer::error);
    QSignalSpy opened(&server, &CUdpServer::opened);
    server.open();
    // Opening completes even when no interface could be bound: opened is emitted, the socket count
    // is 0, and each interface has its own error signal.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(server.socketCount(), 0u);
    QCOMPARE(server.lastError(), CUdpServer::AlreadyBound);
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h0"));
    QCOMPARE(errors.at(1).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h1"));
    QCOMPARE(errors.at(0).at(1).value<CUdpServer::Error>(), CUdpServer::AlreadyBound);
    server.close();
    // Closing also clears the last error, so an old failure is not taken for one of the next
    // open().
    QCOMPARE(server.lastError(), CUdpServer::NoError);

    // Another socket tied to one interface takes that interface only.
    holder.close();
    CUdpSocket other(QHostAddress(QStringLiteral("10.230.0.1")));
    // Sharing is turned off on this socket and on the second server alike. Were it left on for
    // both, the two could hold the same port side by side and no error would show.
    other.setAddressReusable(false);
    QVERIFY(other.bind(5731));
    CUdpServer second(5731);
    second.setAddressReusable(false);
    QSignalSpy errors2(&second, &CUdpServer::error);
    second.open();
    // The failure on h0 must not keep the server from binding h1.
    QCOMPARE(second.socketCount(), 1u);
    QCOMPARE(errors2.count(), 1);
    QCOMPARE(errors2.at(0).at(0).value<CIpInterface>().adapterName(), QStringLiteral("h0"));
    QCOMPARE(second.port(*l.iface(QStringLiteral("h1"))), quint16(5731));
}

void tst_CUdpServer::privilegedPortIsInaccessible()
{
    // This program again, as an unprivileged user in the same namespace, opening port 67.
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is missing");
    // A copy the unprivileged user can reach, wherever the build lives.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString self = dir.filePath(QStringLiteral("helper"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), self));
    // Owner may read, write and execute, all others read and execute. Used for the directory as
    // well, where the execute bit is what lets another user enter it; QTemporaryDir creates it for
    // its owner alone.
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), readable));
    QVERIFY(QFile::setPermissions(self, readable));
    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv changes the user, group and supplementary groups, not the namespace, so the child
    // stays on the lab's host. Ports below 1024 need a privilege that the child no longer has.
    helper.start(setpriv,
        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), self, QStringLiteral("--bind-helper"),
            QStringLiteral("67")});
    QVERIFY(helper.waitForFinished(10000));
    const QString out = QString::fromLatin1(helper.readAll());
    // The child's lines must agree: the error kept by the server, the signal for h0, and no
    // socket.
    QVERIFY2(out.contains(QStringLiteral("lastError Inaccessible")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("error h0 Inaccessible")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("sockets 0")), qPrintable(out));
    // The same program with an unprivileged port binds.
    helper.start(setpriv,
        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), self, QStringLiteral("--bind-helper"),
            QStringLiteral("6700")});
    // Shows that the copy and the change of user are not what made the first run fail: with 6700
    // in place of 67 the same steps give one socket.
    QVERIFY(helper.waitForFinished(10000));
    const QString ok = QString::fromLatin1(helper.readAll());
    QVERIFY2(ok.contains(QStringLiteral("lastError NoError")) && ok.contains("sockets 1"),
        qPrintable(ok));
}

void tst_CUdpServer::interfaceFilter()
{
    Lab l;
    QVERIFY2(l.make(), qPrintable(l.lab.lastError()));
    CUdpServer server(5735);
    // Set before open(), so that the sockets are chosen by it: only the interface with this
    // address, h1, is served.
    server.setInterfaceAddress(QHostAddress(QStringLiteral("10.231.0.1")));
    server.open();
    QCOMPARE(server.socketCount(), 1u);
    QCOMPARE(server.port(*l.iface(QStringLiteral("h1"))), quint16(5735));
}

// The namespace has nothing but its loopback interface, which a server leaves alone unless open()
// is told otherwise.
void tst_CUdpServer::loopbackOnly()
{
    NeroviaTest::NetnsLab lab;
    const QString host = lab.addNamespace(QStringLiteral("lonely"));
    QVERIFY2(!host.isEmpty() && lab.enter(host), qPrintable(lab.lastError()));
    {
        // The block ends this server before the next one takes the same port 5740.
        CBroadcastServer server(5740);
        QSignalSpy opened(&server, &CUdpServer::opened);
        QSignalSpy added(&server, &CUdpServer::interfaceAdded);
        server.open(false);
        // Having no interface to serve is not an error: the server counts as opened, without
        // sockets, and a write sends nothing and returns 0.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(added.count(), 0);
        QCOMPARE(server.socketCount(), 0u);
        QCOMPARE(
            server.writeBlock("x", 1, QHostAddress(QStringLiteral("255.255.255.255")), 5741), 0);
    }
    CBroadcastServer server(5740);
    QSignalSpy added(&server, &CUdpServer::interfaceAdded);
    server.open(true);
    // Nobody asked for this: open(true) on the loopback switches it on, because there every sender
    // is the host itself and its datagrams would all be dropped.
    QVERIFY(server.receiveOwn());
    QCOMPARE(server.socketCount(), 1u);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<CIpInterface>().address(0).toString(false),
        QStringLiteral("127.0.0.1"));

    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QStringLiteral("127.0.0.1")), 5741));
    QCOMPARE(
        server.writeBlock("hello", 5, QHostAddress(QStringLiteral("255.255.255.255")), 5741), 5);
    QVERIFY(peer.waitForReadyRead(5000));
    const QNetworkDatagram dg = peer.receiveDatagram();
    QCOMPARE(dg.data(), QByteArray("hello"));
    QCOMPARE(dg.senderAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    // The datagram leaves from the server's own port, so a peer can answer to where it came from.
    QCOMPARE(dg.senderPort(), 5740);

    // With receiveOwn, a datagram from the host's own address is delivered.
    QSignalSpy reads(&server, fullRead);
    QCOMPARE(peer.writeDatagram("back", QHostAddress(QStringLiteral("127.0.0.1")), 5740), 4);
    QVERIFY(reads.wait(5000));
    QCOMPARE(reads.at(0).at(0).value<CIpInterface>().type(), int(CIpInterface::TypeLoopback));
    QCOMPARE(reads.at(0).at(2).value<quint16>(), quint16(5741));
}

void tst_CUdpServer::multicastOnLoopback()
{
    // A host without network: open(true) serves the loopback interface, where two servers of
    // the group hear each other.
    NeroviaTest::NetnsLab lab;
    const QString host = lab.addNamespace(QStringLiteral("lonely"));
    QVERIFY2(!host.isEmpty() && lab.enter(host), qPrintable(lab.lastError()));
    CMulticastServer a(5790, QHostAddress(Group));
    CMulticastServer b(5790, QHostAddress(Group));
    // Both servers use the same port and address, so their sockets have to share it for the second
    // open() to succeed.
    a.open(true);
    b.open(true);
    QCOMPARE(a.socketCount(), 1u);
    QCOMPARE(b.socketCount(), 1u);
    QSignalSpy readsA(&a, fullRead);
    QSignalSpy readsB(&b, fullRead);
    // The loopback is the only interface here, hence index 0.
    const CIpInterface lo = CIpMonitor::hostConfig().interfaceAt(0);
    QCOMPARE(lo.type(), int(CIpInterface::TypeLoopback));
    QCOMPARE(a.writeBlock("search", 6, 0, lo), 6);
    QVERIFY2(readsB.wait(5000), "the group datagram did not come back on loopback");
    // The sender hears its own datagram as well, so each of the two servers reads it once.
    QTRY_COMPARE_WITH_TIMEOUT(readsA.count(), 1, 5000);
    QCOMPARE(readsB.at(0).at(1).value<CIpAddress>().toString(false), QStringLiteral("127.0.0.1"));
    QCOMPARE(readsB.at(0).at(3).toByteArray(), QByteArray("search"));
}

void tst_CUdpServer::secondOpenAndCloseStates()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    CUdpServer server(5745);
    QSignalSpy opened(&server, &CUdpServer::opened);
    QSignalSpy added(&server, &CUdpServer::interfaceAdded);
    QSignalSpy closed(&server, &CUdpServer::closed);
    // Closing a server that was never opened does nothing and emits nothing.
    server.close();
    QCOMPARE(closed.count(), 0);
    server.open();
    // A second open() while open is ignored: no further signals and no second set of sockets.
    server.open();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(added.count(), 1);
    server.close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(server.state(), 0);
    QCOMPARE(server.socketCount(), 0u);
    // A closed server reports port 0, not the one it was created with.
    QCOMPARE(server.port(), quint16(0));
    server.close();
    QCOMPARE(closed.count(), 1);
    // The port is free again, and the server opens anew.
    QUdpSocket probe;
    // An exclusive bind on every address would fail if the server had left a socket behind.
    QVERIFY(probe.bind(QHostAddress::AnyIPv4, 5745, QUdpSocket::DontShareAddress));
    probe.close();
    // The port is changed while closed, and the next open() uses it.
    server.setPort(5746);
    server.open();
    QCOMPARE(server.port(), quint16(5746));
    QCOMPARE(opened.count(), 2);
}

void tst_CUdpServer::oversizedDatagramIsCut()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    CUdpServer server(5750);
    QSignalSpy reads(&server, fullRead);
    server.open();
    // From a file, so that socat reads the whole payload at once: a pipe may hand it over in
    // pieces on a loaded machine, and each piece would become a datagram of its own.
    QVERIFY(l.lab.run(l.peer0,
        {"bash", "-c",
            "f=$(mktemp) && head -c 9000 /dev/zero | tr '\\0' x > \"$f\" && "
            "socat -u -b 10000 OPEN:\"$f\" UDP-DATAGRAM:10.230.0.1:5750; rc=$?; rm -f \"$f\"; "
            "exit $rc"}));
    // Sent after the big one to show where the next read starts.
    QVERIFY(l.send(l.peer0, QStringLiteral("small"), QStringLiteral("10.230.0.1"), 5750));
    QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 2, 5000);
    // Of the 9000 bytes the first 8192 are delivered and the other 808 are dropped. They must not
    // turn up as a datagram of their own, so the read after this one is "small".
    QCOMPARE(reads.at(0).at(3).toByteArray(), QByteArray(8192, 'x'));
    QCOMPARE(reads.at(1).at(3).toByteArray(), QByteArray("small"));
}

void tst_CUdpServer::unreachablePortKeepsSocketWorking()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    CUdpServer server(5755);
    QSignalSpy errors(&server, &CUdpServer::error);
    QSignalSpy reads(&server, fullRead);
    server.open();
    // Nothing listens there; the peer answers with port unreachable.
    for (int i = 0; i < 3; ++i)
        QVERIFY(server.writeBlock("hello?", 6, QHostAddress(QStringLiteral("10.230.0.2")), 5999,
                    *l.iface(QStringLiteral("h0")))
            == 6);
    // Gives the ICMP answers time to arrive and the event loop a chance to act on them before the
    // socket is tried again.
    QTest::qWait(100);
    QVERIFY(l.send(l.peer0, QStringLiteral("alive"), QStringLiteral("10.230.0.1"), 5755));
    QVERIFY(reads.wait(5000));
    // An unreachable peer is no fault of the server's socket, so it is neither signalled nor kept
    // as the last error.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(server.lastError(), CUdpServer::NoError);
}

void tst_CUdpServer::serverDeletedFromItsReadSlot()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    // A QPointer turns null when its object is deleted, which is how the test sees the server go.
    QPointer<CUdpServer> server = new CUdpServer(5760);
    int heard = 0;
    connect(server, fullRead, this, [&] {
        ++heard;
        // Both calls are made from inside the server's own readyRead emission, so the server must
        // cope with being closed and given up while its reading code is still on the stack.
        server->close();
        server->safeDelete();
    });
    server->open();
    // Three datagrams, so that more may be waiting when the slot runs. After close() none of them
    // may be delivered, hence the count of one.
    QVERIFY(l.lab.run(l.peer0,
        {"bash", "-c",
            "for i in 1 2 3; do printf x | socat -u - "
            "UDP-DATAGRAM:10.230.0.1:5760; done"}));
    QTRY_VERIFY_WITH_TIMEOUT(!server, 5000);
    QCOMPARE(heard, 1);
}

void tst_CUdpServer::socketBindAndSignals()
{
    Lab l;
    QVERIFY2(l.make(false), qPrintable(l.lab.lastError()));
    CUdpSocket s(QHostAddress(QStringLiteral("10.230.0.1")), nullptr, "sock");
    QCOMPARE(s.objectName(), QStringLiteral("sock"));
    QVERIFY(!s.isBound());
    QSignalSpy binded(&s, qOverload<const QHostAddress &>(&CUdpSocket::binded));
    QSignalSpy closed(&s, qOverload<const QHostAddress &>(&CUdpSocket::closed));
    CUdpSocket::Error e = CUdpSocket::Unknown;
    // Port 0 lets the system choose a free port, so port() has to ask the bound socket and must
    // not repeat the 0.
    QVERIFY(s.bind(0, &e));
    QCOMPARE(e, CUdpSocket::NoError);
    QVERIFY(s.isBound());
    QVERIFY(s.port() != 0);
    QCOMPARE(s.address(), QHostAddress(QStringLiteral("10.230.0.1")));
    QCOMPARE(binded.count(), 1);
    // An empty block is not sent and returns 0, which is not reported as a failure.
    QCOMPARE(s.writeBlock("x", 0, QHostAddress(QStringLiteral("10.230.0.2")), 9), 0L);

    CUdpSocket clash(QHostAddress(QStringLiteral("10.230.0.1")));
    clash.setAddressReusable(false);
    QSignalSpy errs(&clash, qOverload<CUdpSocket::Error>(&CUdpSocket::error));
    QSignalSpy errs3(
        &clash, qOverload<const QHostAddress &, quint16, CUdpSocket::Error>(&CUdpSocket::error));
    // The socket that already holds the port stops sharing too, so the bind below meets a port
    // that neither side is willing to share.
    s.setAddressReusable(false);
    QVERIFY(!clash.bind(s.port(), &e));
    QCOMPARE(e, CUdpSocket::AlreadyBound);
    // Each failure is signalled through both overloads, once each; the longer one also names the
    // address and port.
    QCOMPARE(errs.count(), 1);
    QCOMPARE(errs3.count(), 1);
    QCOMPARE(errs3.at(0).at(0).value<QHostAddress>(), QHostAddress(QStringLiteral("10.230.0.1")));
    QVERIFY(!clash.isBound());

    s.close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<QHostAddress>(), QHostAddress(QStringLiteral("10.230.0.1")));
    // A second close() emits nothing.
    s.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!s.bind(0)); // a closed socket is not bound again

    // The wildcard socket reports the device's address.
    CUdpSocket any(QHostAddress(quint32(0)));
    QVERIFY(any.bind(0));
    QCOMPARE(any.address(), QHostAddress(quint32(0)));
}

// Each error is told by its own name, as the logs and the helper's output read it; any other
// value as Unknown.
void tst_CUdpServer::errorTexts()
{
    const QMetaEnum errors = QMetaEnum::fromType<CUdpServer::Error>();
    // Walks the enum through its meta object, so an error added later is checked here without
    // touching the test.
    for (int i = 0; i < errors.keyCount(); ++i) {
        const auto code = CUdpServer::Error(errors.value(i));
        QCOMPARE(CUdpServer::errorText(code), QLatin1String(errors.key(i)));
    }
    QCOMPARE(
        CUdpServer::errorText(CUdpServer::Error(77)), CUdpServer::errorText(CUdpServer::Unknown));
}

// "--bind-helper PORT": open a server on PORT and tell what happened (for the test above).
static int bindHelper(int argc, char **argv)
{
    // main() has checked that argv[2] exists. The result is told on standard output as lines that
    // privilegedPortIsInaccessible() searches, so their wording must stay in step with that test.
    QCoreApplication app(argc, argv);
    CUdpServer server(quint16(QByteArray(argv[2]).toUInt()));
    // Connected before open(), because the errors are emitted during that call and no event loop
    // runs here to deliver them later.
    QObject::connect(&server, &CUdpServer::error, [](const CIpInterface &i, CUdpServer::Error e) {
        std::printf(
            "error %s %s\n", qPrintable(i.adapterName()), qPrintable(CUdpServer::errorText(e)));
    });
    server.open();
    // Printed after the error lines, from the state that open() left behind.
    std::printf("lastError %s\nsockets %u\n", qPrintable(CUdpServer::errorText(server.lastError())),
        server.socketCount());
    return 0;
}

int main(int argc, char **argv)
{
    // Decided before the application object is created, since bindHelper() makes its own and a
    // process may have only one. QtTest would also reject the unknown option.
    if (argc == 3 && qstrcmp(argv[1], "--bind-helper") == 0)
        return bindHelper(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CUdpServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_udpserver.moc"
