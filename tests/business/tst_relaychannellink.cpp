// The USB relay's in-process path: ports, sharing, broadcast and queued delivery, without any
// network.

#include "relaychannellink.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QHostAddress Host(QStringLiteral("127.0.0.1"));
const QHostAddress Device(QStringLiteral("10.0.0.138"));

} // namespace

// The port table behind these tests is shared by the whole process: boundCount() is static, and
// several tests bind port 69 or 67 at the same address. Links are therefore locals that give up
// their ports when they leave scope, and cleanup() proves it after each test.
class tst_RelayChannelLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void freePortsAreDistinct();
    void exclusivePortRefusesASecondEndpoint();
    void reusablePortIsShared();
    void deliveryIsQueuedAndAddressed();
    void broadcastReachesEveryEndpointOnThePort();
    void deletedReceiverGetsNothing();
    void relayInterfaceIsNoRealInterface();
};

void tst_RelayChannelLink::cleanup()
{
    // A plain processEvents() can leave deleteLater() requests pending when no event loop is
    // running, so they are flushed by type before the count is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(CRelayChannelLink::boundCount(), 0);
}

void tst_RelayChannelLink::freePortsAreDistinct()
{
    CRelayChannelLink a(Host, QStringLiteral("a"));
    CRelayChannelLink b(Host, QStringLiteral("b"));
    QVERIFY(a.bind(0));
    QVERIFY(b.bind(0));
    // 49152 is where the dynamic port range begins, so an automatic port cannot collide with fixed
    // ones such as 67 or 69.
    QVERIFY(a.localPort() >= 49152);
    QVERIFY(a.localPort() != b.localPort());
    QVERIFY2(!a.bind(0), "an endpoint binds once");
    // The refused second bind must neither add an entry nor drop the first one: two links, two
    // entries.
    QCOMPARE(CRelayChannelLink::boundCount(), 2);
}

void tst_RelayChannelLink::exclusivePortRefusesASecondEndpoint()
{
    CRelayChannelLink first(Host, QStringLiteral("tftp"));
    QVERIFY(first.bind(69));
    CRelayChannelLink second(Host, QStringLiteral("tftp2"));
    // Only the newcomer agrees to share. That is not enough, because the holder bound the port
    // exclusively.
    second.setAddressReusable(true);
    QVERIFY(!second.bind(69));
    // The same port at another address of the path is free.
    CRelayChannelLink elsewhere(Device, QStringLiteral("device"));
    QVERIFY(elsewhere.bind(69));
}

void tst_RelayChannelLink::reusablePortIsShared()
{
    CRelayChannelLink a(Host, QStringLiteral("bootp-a"));
    CRelayChannelLink b(Host, QStringLiteral("bootp-b"));
    a.setAddressReusable(true);
    b.setAddressReusable(true);
    QVERIFY(a.bind(67));
    QVERIFY(b.bind(67));
    CRelayChannelLink exclusive(Host, QStringLiteral("bootp-c"));
    // The reverse of the exclusive case: both holders share, but a newcomer that does not is still
    // refused.
    QVERIFY(!exclusive.bind(67));
}

void tst_RelayChannelLink::deliveryIsQueuedAndAddressed()
{
    CRelayChannelLink server(Host, QStringLiteral("server"));
    CRelayChannelLink client(Device, QStringLiteral("client"));
    CRelayChannelLink other(Device, QStringLiteral("other"));
    QVERIFY(server.bind(69));
    QVERIFY(client.bind(0));
    // Same port as the server but at the device's address, so a delivery that matched on the port
    // alone would show up here.
    QVERIFY(other.bind(69));
    QSignalSpy atServer(&server, &CTftpLink::datagramReceived);
    QSignalSpy atOther(&other, &CTftpLink::datagramReceived);
    QCOMPARE(client.send("rrq", Host, 69), qint64(3));
    // The signal comes from the event loop, so a sender is never re-entered by a reply while still
    // inside send().
    QVERIFY2(atServer.isEmpty(), "nothing is delivered inside send()");
    QVERIFY(atServer.wait(1000));
    QCOMPARE(atServer.size(), 1);
    QCOMPARE(atServer[0][0].toByteArray(), QByteArray("rrq"));
    QCOMPARE(atServer[0][1].value<QHostAddress>(), Device);
    // The client bound port 0, so the expected source port is whatever it was given. A server
    // needs it to address its answer.
    QCOMPARE(atServer[0][2].value<quint16>(), client.localPort());
    QVERIFY(atOther.isEmpty());
    // A port nobody holds swallows the datagram, as UDP would.
    QCOMPARE(client.send("lost", Host, 4242), qint64(4));
    CRelayChannelLink unbound(Host, QStringLiteral("unbound"));
    QCOMPARE(unbound.send("x", Host, 69), qint64(-1));
}

void tst_RelayChannelLink::broadcastReachesEveryEndpointOnThePort()
{
    CRelayChannelLink a(Host, QStringLiteral("a"));
    CRelayChannelLink b(Host, QStringLiteral("b"));
    a.setAddressReusable(true);
    b.setAddressReusable(true);
    QVERIFY(a.bind(67));
    QVERIFY(b.bind(67));
    // The sender has no address yet, like a BOOTP client, and sits on port 68, so the broadcast to
    // 67 must not come back to it.
    CRelayChannelLink sender(QHostAddress(QHostAddress::AnyIPv4), QStringLiteral("sender"));
    QVERIFY(sender.bind(68));
    QSignalSpy atA(&a, &CTftpLink::datagramReceived);
    QSignalSpy atB(&b, &CTftpLink::datagramReceived);
    QSignalSpy atSender(&sender, &CTftpLink::datagramReceived);
    sender.send("request", QHostAddress(QHostAddress::Broadcast), 67);
    QVERIFY(NeroviaTest::waitFor([&] { return atA.size() == 1 && atB.size() == 1; }, 1000));
    QVERIFY(atSender.isEmpty());
}

void tst_RelayChannelLink::deletedReceiverGetsNothing()
{
    // Held by pointer so that it can be destroyed between send() and the event loop run.
    auto receiver = std::make_unique<CRelayChannelLink>(Host, QStringLiteral("receiver"));
    QVERIFY(receiver->bind(69));
    CRelayChannelLink sender(Device, QStringLiteral("sender"));
    QVERIFY(sender.bind(0));
    sender.send("one", Host, 69);
    receiver.reset();
    // The queued delivery finds no receiver and does nothing.
    QCoreApplication::processEvents();
    QCOMPARE(CRelayChannelLink::boundCount(), 1);
}

void tst_RelayChannelLink::relayInterfaceIsNoRealInterface()
{
    const CIpInterface &intf = CRelayChannelLink::relayInterface();
    QVERIFY(CRelayChannelLink::isRelayInterface(intf));
    QVERIFY(!intf.isNull());
    // It counts as non-null although it has no system index, so isNull() alone cannot tell it from
    // a real interface.
    QCOMPARE(intf.index(), -1);
    QCOMPARE(intf.address(0).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(!CRelayChannelLink::isRelayInterface(CIpInterface::nullInterface()));
}

// Queued delivery needs an application object with an event loop, but no GUI.
QTEST_GUILESS_MAIN(tst_RelayChannelLink)
#include "tst_relaychannellink.moc"
