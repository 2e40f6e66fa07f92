// The bootloader client and its BOOTP server end to end, in network namespaces: a host on
// a bridge, a simulated bootloader in a namespace of its own, and neighbours that answer
// pings. tshark checks the wire format of the replies, a real dnsmasq holds port 67.

#include "bootloaderclient.h"
#include "bootloaderusbrelay.h"
#include "bootpclient.h"
#include "bootpserver.h"
#include "bootptestdata.h"
#include "ipmonitor.h"
#include "netnslab.h"
#include "relaychannellink.h"
#include "testsupport.h"
#include "tftptestclient.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <sys/socket.h>

#include <list>
#include <memory>

namespace {

// The tests send default-constructed BootLoaderRequestFields and expect the download for this
// identifier to react, so it has to equal the identifier those defaults carry.
const QString deviceId = QStringLiteral("CP0712AB1234");

// The bootloader's side of BOOTP: port 68 on its interface, without an address.
class BootLoaderSim : public QObject
{
public:
    // Parsed datagrams in order of arrival. The list only grows, so the tests read its size as the
    // number of answers so far and an empty list as silence.
    QList<CBootpDatagram> replies;

    // The socket belongs to the network namespace the calling thread is in at construction and
    // stays there when the thread moves on. An empty device leaves it unbound to an interface, for
    // the loopback test; port 67 turns the object into the server side, for the BOOTP client test.
    explicit BootLoaderSim(const QByteArray &device, quint16 port = 68,
        const QHostAddress &bindTo = QHostAddress::AnyIPv4)
    {
        // The native socket exists only after bind(), so the two options that need its descriptor
        // have to come later.
        m_socket.bind(bindTo, port);
        // A bootloader has no address yet, and d0 then has no route either. Tying the socket to
        // the interface by name lets the broadcast leave through it and limits what it hears to
        // that link.
        if (!device.isEmpty())
            ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_BINDTODEVICE,
                device.constData(), socklen_t(device.size()));
        const int one = 1;
        ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
        // The loop has to empty the socket: readyRead is not emitted again for datagrams left
        // pending, so taking only one per signal could lose count of replies that arrive together.
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams())
                replies.append(CBootpDatagram(m_socket.receiveDatagram().data()));
        });
    }

    // By default this is the limited broadcast to the BOOTP server port, as from a host that knows
    // no address yet. The loopback test passes its own target.
    void send(const BootLoaderRequestFields &bootRequest,
        const QHostAddress &to = QHostAddress(QHostAddress::Broadcast), quint16 port = 67)
    {
        m_socket.writeDatagram(bootLoaderRequest(bootRequest), to, port);
    }

    // Takes ready-made bytes, so that a test can also send a datagram that is cut short, and to
    // the client port 68.
    void sendRaw(const QByteArray &bytes, quint16 port)
    {
        m_socket.writeDatagram(bytes, QHostAddress(QHostAddress::Broadcast), port);
    }

private:
    QUdpSocket m_socket;
};

} // namespace

// All tests share one network, built once, while each gets a fresh client and its own simulated
// devices. The state numbers they compare are: 0 idle, 3 searching, 4 download waiting for the
// device's first request, 5 probing for a free address, 6 address found and waiting for the
// device's next request, 7 reply sent and the device expected to fetch the image. A normal
// download runs 4, 5, 6, 7 and back to 0; a failed or stopped one drops to 0 from where it is.
class tst_BootLoaderClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test knows these four by name: the first two run once around the whole run, init() and
    // cleanup() around each test function and each data row. The remaining slots run in the order
    // they are declared.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void searchReportsEachBootLoader();
    void downloadGivesNextFreeAddressAndImage();
    void recentRequestIsAnsweredAtOnce_data();
    void recentRequestIsAnsweredAtOnce();
    void requestOfAnotherTransactionWaitsForTheNext();
    void recentRequestWindowIsOneSecond();
    void replyDissectedByTshark();
    void hostAt254WrapsToFirstHost();
    void noFreeAddressAfter21Candidates();
    void noFreeAddressWhenSearchWrapsToHost();
    void relayPathGets10_0_0_138WithoutProbe();
    void loopbackRequestsReachNoDownload();
    void noRequestMeansDeviceNotFound();
    void noSecondRequestMeansDeviceNotFound();
    void wrongFileNameFromTheDeviceIsToldApart();
    void wrongFileNameOnTheRelayPathIsToldApart();
    void errorFromTheDeviceEndsTheDownloadAtOnce();
    void strangersCannotTakeOrAbortTheDownload();
    void stopDownloadEndsEverything();
    void checkPortsSeesDnsmasq();
    void checkPortsSeesBusyTftpPort();
    void bootpClientSendsAndHearsReplies();

private:
    static std::unique_ptr<CBootLoaderClient> newClient(int recentRequestWindow = 0);
    void setHostAddress(const QString &cidr);
    void setPeerAddresses(const QStringList &cidrs);
    BootLoaderSim *newDevice();
    QString writeImage(int size);
    bool waitForState(int state, int timeoutMs = 5000);

    // Has to outlive the client and the simulated devices, whose sockets live in its namespaces;
    // cleanupTestCase() keeps that order.
    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
    QString m_peer;
    // The address br0 has right now, carried over from test to test; empty until the first init().
    QString m_hostCidr;
    // What the peer's e0 has right now, so that the next setPeerAddresses() knows what to take
    // away.
    QStringList m_peerCidrs;
    QTemporaryDir m_dir;
    std::unique_ptr<CBootLoaderClient> m_client;
    // Owns the simulated devices made during a test; cleanup() deletes them, so a test must not.
    QList<QObject *> m_trash;
};

// Builds the link the tests run on: a bridge br0 in the host namespace, with d0 of the device
// namespace and e0 of the peer namespace plugged into it. The three see each other's broadcasts as
// on one LAN.
void tst_BootLoaderClient::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    // The signal spies store arguments as QVariant, and the search tests read a CBootLoaderDevice
    // back out of them.
    qRegisterMetaType<CBootLoaderDevice>();
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    m_dev = m_lab->addNamespace(QStringLiteral("dev"));
    m_peer = m_lab->addNamespace(QStringLiteral("peer"));
    QVERIFY2(
        !m_host.isEmpty() && !m_dev.isEmpty() && !m_peer.isEmpty(), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addBridge(m_host, QStringLiteral("br0")));
    QVERIFY(m_lab->plugIntoBridge(
        m_host, QStringLiteral("br0"), QStringLiteral("pd"), m_dev, QStringLiteral("d0")));
    QVERIFY(m_lab->plugIntoBridge(
        m_host, QStringLiteral("br0"), QStringLiteral("pp"), m_peer, QStringLiteral("e0")));
    // From here on the test thread lives in the host namespace, and the client's sockets are
    // opened there. Code that enters another namespace has to come back here before it goes on.
    QVERIFY(m_lab->enter(m_host));
    QVERIFY(m_dir.isValid());
}

// Sockets are closed first and the network goes last.
void tst_BootLoaderClient::cleanupTestCase()
{
    m_client.reset();
    qDeleteAll(m_trash);
    m_trash.clear();
    m_lab.reset();
}

// Restores the default addresses before the client is built. A test that moves the host to another
// address afterwards builds a new client for it.
void tst_BootLoaderClient::init()
{
    setHostAddress(QStringLiteral("10.77.0.64/24"));
    setPeerAddresses({});
    m_client = newClient();
}

// Most tests here follow the device's requests one by one, so they answer at the device's
// next request, as when the probe outlasts RecentRequestMs; the answer to the request just
// sent has tests of its own.
std::unique_ptr<CBootLoaderClient> tst_BootLoaderClient::newClient(int recentRequestWindow)
{
    auto client = std::make_unique<CBootLoaderClient>();
    client->setRecentRequestWindow(recentRequestWindow);
    return client;
}

void tst_BootLoaderClient::cleanup()
{
    // The client goes before the simulated devices, so nothing they still have in flight can reach
    // a download of this test.
    m_client.reset();
    qDeleteAll(m_trash);
    m_trash.clear();
    // Several tests give d0 the address the client assigned. The next test's bootloader has to
    // start without one.
    m_lab->ip(m_dev,
        {QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"),
            QStringLiteral("d0")});
    // Destroys at once what was handed to deleteLater() during the test, instead of leaving it to
    // the next test's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_BootLoaderClient::setHostAddress(const QString &cidr)
{
    // Most tests keep the default address. Returning here leaves br0 untouched between them.
    if (cidr == m_hostCidr)
        return;
    // The old address is removed before the new one is added, so br0 has one IPv4 address at a
    // time and the comparisons with address(0) have one possible answer.
    if (!m_hostCidr.isEmpty())
        m_lab->ip(m_host,
            {QStringLiteral("addr"), QStringLiteral("del"), m_hostCidr, QStringLiteral("dev"),
                QStringLiteral("br0")});
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("br0"), cidr));
    m_hostCidr = cidr;
}

// Replaces the whole set: the recorded addresses are removed, then the given ones added. An empty
// list leaves no neighbour that answers probes.
void tst_BootLoaderClient::setPeerAddresses(const QStringList &cidrs)
{
    for (const QString &c : m_peerCidrs)
        m_lab->ip(m_peer,
            {QStringLiteral("addr"), QStringLiteral("del"), c, QStringLiteral("dev"),
                QStringLiteral("e0")});
    for (const QString &c : cidrs)
        QVERIFY(m_lab->addAddress(m_peer, QStringLiteral("e0"), c));
    m_peerCidrs = cidrs;
}

// Creates the socket while the thread is in the device namespace, then returns to the host
// namespace; without the return, sockets the client opens next would land on the device's side.
// The pointer stays valid until cleanup().
BootLoaderSim *tst_BootLoaderClient::newDevice()
{
    m_lab->enter(m_dev);
    auto *sim = new BootLoaderSim("d0");
    m_lab->enter(m_host);
    m_trash.append(sim);
    return sim;
}

// Each call overwrites the same path, so one test has one image at a time. The base name matters:
// it is the file name the client puts into its BOOTP reply and the tests ask for by TFTP. Returns
// an empty string if the file cannot be opened.
QString tst_BootLoaderClient::writeImage(int size)
{
    QByteArray bytes(size, '\0');
    // The pattern makes misplaced blocks visible. Bytes 0, 1 and 2 are 0, 17 and 33, and a byte
    // 1024 places further on differs by 128 (131 * 1024 / 8 = 16768, which is 128 modulo 256).
    // With 1024-byte blocks, a block repeated in place of its neighbour, or two neighbours
    // swapped, therefore fails the comparison.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) >> 3);
    const QString path = m_dir.filePath(QStringLiteral("VTL2400W_5.2.0.8.1.bin"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The QFile destructor flushes and closes on return, before the caller hands the path to the
    // client.
    f.write(bytes);
    return path;
}

// Runs the event loop in 5 ms steps until the state is reached. If the client is already in it,
// the function returns without processing events. A state that comes and goes within one step can
// be missed, so wait only for states that last, such as 6, or 5 when many neighbours slow the
// probe.
bool tst_BootLoaderClient::waitForState(int state, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The client works in this thread, so it is qWait() that lets its sockets and timers run at
    // all.
    while (m_client->state() != state && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    return m_client->state() == state;
}

// An unreadable file gives an empty array, which then differs from the received image.
static QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void tst_BootLoaderClient::searchReportsEachBootLoader()
{
    QSignalSpy found(m_client.get(), &CBootLoaderClient::foundDevice);
    QVERIFY(m_client->startSearch());
    QCOMPARE(m_client->state(), 3);
    BootLoaderSim *dev = newDevice();
    BootLoaderRequestFields bootRequest;
    // Blanks around the identifier must not become part of it: the padded form has to be reported
    // as plain CP0712AB1234.
    bootRequest.deviceId = "  " + deviceId.toLatin1() + " ";
    dev->send(bootRequest);
    QVERIFY(found.wait(3000));
    bootRequest.marker = 1; // not a bootloader of ours: dropped
    dev->send(bootRequest);
    // Resets all fields, so that the marker is back at its default and this request counts again.
    bootRequest = {};
    bootRequest.deviceId = "OTHER0001";
    dev->send(bootRequest);
    // Three requests went out and two may be reported. The further 200 ms give the dropped one
    // time to show up wrongly as a third.
    QTRY_COMPARE(found.size(), 2);
    QTest::qWait(200);
    QCOMPARE(found.size(), 2);
    // Apart from the identifier, the expected values are the defaults of BootLoaderRequestFields.
    const auto d = found[0][0].value<CBootLoaderDevice>();
    QCOMPARE(d.id(), deviceId);
    QCOMPARE(d.boardName(), QStringLiteral("VTL2400W"));
    QCOMPARE(d.macAddress().toString(), QStringLiteral("00-12-A3-B4-C5-D6"));
    QCOMPARE(d.bootLoaderVersionText(), QStringLiteral("2.2.3"));
    QCOMPARE(d.flags(), quint8(0x04));
    QCOMPARE(d.build(), QStringLiteral("5.2.0.8.1"));
    QCOMPARE(d.seaVersionText(), QStringLiteral("0x107"));
    QCOMPARE(d.vendorWord(), quint16(0xabcd));
    QCOMPARE(d.marker(), quint8(255));
    // The interface is the host's own, the one the request came in on, not anything the device
    // sent.
    QCOMPARE(d.intf().address(0).toString(), QStringLiteral("10.77.0.64"));
    QCOMPARE(found[1][0].value<CBootLoaderDevice>().id(), QStringLiteral("OTHER0001"));
    m_client->stopSearch();
    QCOMPARE(m_client->state(), 0);
    // A search only listens; the device must get no reply from it.
    QVERIFY(dev->replies.isEmpty());
}

void tst_BootLoaderClient::downloadGivesNextFreeAddressAndImage()
{
    // The host is .64 and the search for a free address starts right above it. With .65 and .66
    // answering, the device has to get .67.
    setPeerAddresses({QStringLiteral("10.77.0.65/24"), QStringLiteral("10.77.0.66/24")});
    // 70000 bytes are 68 blocks of 1024 and a last one of 368, so the transfer runs over many
    // blocks and ends with a short one.
    const QString image = writeImage(70000);
    QSignalSpy assigned(m_client.get(), &CBootLoaderClient::downloadAddressAssigned);
    QSignalSpy started(m_client.get(), &CBootLoaderClient::downloadStarted);
    QSignalSpy finished(m_client.get(), &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QSignalSpy progress(m_client.get(), &CBootLoaderClient::downloadProgress);
    QVERIFY(m_client->startDownload(deviceId, image, 10000));
    QCOMPARE(m_client->state(), 4);

    BootLoaderSim *dev = newDevice();
    BootLoaderRequestFields other;
    other.deviceId = "SOMEONEELSE";
    // A request with another identifier must leave the download waiting in state 4.
    dev->send(other);
    QTest::qWait(100);
    QCOMPARE(m_client->state(), 4);

    BootLoaderRequestFields first;
    // The two requests differ only in their transaction id, so the reply shows which of them it
    // refers to.
    first.xid = 0x11111111;
    first.file = "VTL2400W-board";
    dev->send(first);
    QVERIFY2(waitForState(6), qPrintable(QString::number(m_client->state())));
    QCOMPARE(m_client->assignedAddress().toString(), QStringLiteral("10.77.0.67"));
    // With a recent-request window of 0 the first request only starts the probe; the reply has to
    // wait for the second.
    QVERIFY(dev->replies.isEmpty());

    BootLoaderRequestFields second = first;
    second.xid = 0x22222222;
    dev->send(second);
    QVERIFY(assigned.wait(3000));
    QCOMPARE(m_client->state(), 7);
    QTRY_COMPARE(dev->replies.size(), 1);
    const CBootpDatagram reply = dev->replies[0];
    QVERIFY(reply.isValid());
    QCOMPARE(reply.op(), quint8(2));
    // The second request triggers the reply, but the transaction id in it is that of the first.
    QCOMPARE(reply.xid(), quint32(0x11111111));
    QCOMPARE(QByteArray(reply.chaddr(), 6), QByteArray::fromHex("0012a3b4c5d6"));
    QCOMPARE(reply.yiaddr().toString(), QStringLiteral("10.77.0.67"));
    QCOMPARE(reply.siaddr().toString(), QStringLiteral("10.77.0.64"));
    // The device asked for "VTL2400W-board"; the reply names the image chosen for the download
    // instead.
    QCOMPARE(reply.file(), QStringLiteral("VTL2400W_5.2.0.8.1.bin"));
    // Option 1 is the subnet mask, here that of the host's /24.
    QCOMPARE(reply.vendor().optionData(1), QByteArray::fromHex("ffffff00"));
    // Option 12, the host name, has six characters, although the board is named VTL2400W.
    QCOMPARE(reply.vendor().optionData(12), QByteArray("VTL240"));

    // The device takes the address and fetches the image.
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), QStringLiteral("10.77.0.67/24")));
    // The TFTP client's socket has to be created in the device namespace, so that its requests
    // come from the address just assigned.
    m_lab->enter(m_dev);
    TftpTestClient tftp;
    m_lab->enter(m_host);
    // The client asks for blocks of 1468 bytes and is granted 1024, as the comparison of blockSize
    // below checks.
    tftp.request(reply.siaddr(), reply.file(), 1468);
    QVERIFY(finished.wait(10000));
    QVERIFY(failed.isEmpty());
    QCOMPARE(m_client->state(), 0);
    QCOMPARE(started.size(), 1);
    QCOMPARE(tftp.blockSize, 1024);
    QVERIFY2(tftp.data == fileBytes(image), "the device must receive the image byte-exact");
    QCOMPARE(progress.last()[0].toInt(), 70000);
    QCOMPARE(progress.last()[1].toInt(), 70000);
}

void tst_BootLoaderClient::recentRequestIsAnsweredAtOnce_data()
{
    QTest::addColumn<bool>("relayPath");
    QTest::newRow("LAN") << false;
    QTest::newRow("relay path") << true;
}

// The device's request whose probe has just finished is answered: no wait for its next one.
void tst_BootLoaderClient::recentRequestIsAnsweredAtOnce()
{
    QFETCH(bool, relayPath);
    // With .65 taken, the probe has a real candidate to reject before it arrives at .66.
    setPeerAddresses({QStringLiteral("10.77.0.65/24")});
    // Earlier tests gave .65 to d0. A neighbour entry left from then would send the probe to the
    // wrong hardware address, and the peer's .65 would look free.
    m_lab->ip(m_host, {QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")});
    // Replaces the client of init(), whose window is 0 and which would wait for a second request.
    m_client = newClient(CBootLoaderClient::RecentRequestMs);
    QSignalSpy received(m_client.get(), &CBootLoaderClient::downloadRequestReceived);
    QSignalSpy assigned(m_client.get(), &CBootLoaderClient::downloadAddressAssigned);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    BootLoaderRequestFields fields;
    fields.xid = 0x5eed0001;
    QList<CBootpDatagram> replies;
    CBootpClient relay;
    BootLoaderSim *dev = nullptr;
    if (relayPath) {
        relay.setRelayPath(true);
        connect(&relay, &CBootpClient::replyReceived, this,
            [&](const QByteArray &bytes) { replies.append(CBootpDatagram(bytes)); });
        // The relay client has to run before it sends, and its signal is connected before that, so
        // that the one reply of this row is not lost.
        relay.start();
        relay.send(CBootpDatagram(bootLoaderRequest(fields)));
    } else {
        dev = newDevice();
        dev->send(fields);
    }
    QVERIFY(assigned.wait(3000));
    // Just one request was received, so the reply checked below can only be the answer to it.
    QCOMPARE(received.size(), 1);
    QCOMPARE(m_client->state(), 7);
    // dev stays null in the relay row. The conditional evaluates only the chosen side, so dev is
    // touched in the LAN row alone.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return !(relayPath ? replies : dev->replies).isEmpty(); }, 3000));
    const CBootpDatagram reply = (relayPath ? replies : dev->replies).first();
    QCOMPARE(reply.xid(), quint32(0x5eed0001));
    // The LAN row gets the first address after .64 that nobody answers for; the relay row gets the
    // fixed address of the relay path and no probe result.
    QCOMPARE(reply.yiaddr().toString(),
        relayPath ? QStringLiteral("10.0.0.138") : QStringLiteral("10.77.0.66"));
}

// The device started over while the probe ran (a new transaction id): the answer to the old
// transaction would not be taken; the device's next request is answered.
void tst_BootLoaderClient::requestOfAnotherTransactionWaitsForTheNext()
{
    // Ten neighbours make the probe last half a second.
    QStringList taken;
    // Takes .65 to .74, which leaves .75 as the first free address.
    for (int i = 65; i < 75; ++i)
        taken << QStringLiteral("10.77.0.%1/24").arg(i);
    setPeerAddresses(taken);
    m_lab->ip(m_host, {QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")});
    m_client = newClient(CBootLoaderClient::RecentRequestMs);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    BootLoaderSim *dev = newDevice();
    BootLoaderRequestFields first;
    first.xid = 0xaaaa0001;
    dev->send(first);
    // The second transaction has to arrive while the probe is running, so the test goes on only
    // once state 5 is seen.
    QVERIFY(waitForState(5));
    BootLoaderRequestFields again = first;
    again.xid = 0xbbbb0002;
    dev->send(again);
    // State 6 and no reply: the probe is done, but the latest request belongs to another
    // transaction than the one it was started for, so the client waits although the request is
    // recent.
    QVERIFY(waitForState(6, 5000));
    QTest::qWait(100);
    QVERIFY(dev->replies.isEmpty());
    dev->send(again);
    QVERIFY(waitForState(7));
    QTRY_COMPARE(dev->replies.size(), 1);
    QCOMPARE(m_client->assignedAddress().toString(), QStringLiteral("10.77.0.75"));
}

void tst_BootLoaderClient::recentRequestWindowIsOneSecond()
{
    // What a device meets; the tests above run with it, the others with 0.
    const CBootLoaderClient client;
    QCOMPARE(client.recentRequestWindow(), 1000);
    QCOMPARE(CBootLoaderClient::RecentRequestMs, 1000);
}

void tst_BootLoaderClient::replyDissectedByTshark()
{
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty())
        QFAIL("tshark is needed (package tshark)");
    const QString capture = m_dir.filePath(QStringLiteral("bootp.pcap"));
    // -w writes the capture for the later readings, -P prints the packet summaries all the same,
    // and -l flushes them line by line. The wait for the last acknowledgement reads those lines.
    QProcess *tshark = m_lab->start(m_dev,
        {QStringLiteral("tshark"), QStringLiteral("-i"), QStringLiteral("d0"), QStringLiteral("-f"),
            QStringLiteral("udp"), QStringLiteral("-w"), capture, QStringLiteral("-P"),
            QStringLiteral("-l")});
    QVERIFY(tshark);
    // The "Capturing on" message comes on standard error and the packet summaries on standard
    // output; merged, both end up in log.
    tshark->setProcessChannelMode(QProcess::MergedChannels);
    QString log;
    // Nothing may be sent before the capture runs, or the BOOTP exchange would be missing from it.
    // Each poll appends to log, so text that arrives in pieces is still found.
    QTRY_VERIFY_WITH_TIMEOUT(
        (log += QString::fromLocal8Bit(tshark->readAll())).contains(QLatin1String("Capturing on")),
        15000);

    // 3000 bytes make blocks of 1024, 1024 and 952: three in all, and the short third one ends the
    // transfer.
    const QString image = writeImage(3000);
    QSignalSpy finished(m_client.get(), &CBootLoaderClient::downloadFinished);
    QVERIFY(m_client->startDownload(deviceId, image, 10000));
    BootLoaderSim *dev = newDevice();
    BootLoaderRequestFields bootRequest;
    bootRequest.xid = 0xcafe0001;
    dev->send(bootRequest);
    QVERIFY(waitForState(6));
    dev->send(bootRequest);
    QTRY_COMPARE(dev->replies.size(), 1);
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), QStringLiteral("10.77.0.65/24")));
    m_lab->enter(m_dev);
    TftpTestClient tftp;
    m_lab->enter(m_host);
    tftp.request(QHostAddress(QStringLiteral("10.77.0.64")), dev->replies[0].file(), 1468);
    QVERIFY(finished.wait(10000));
    // The capture is whole once tshark has seen the last acknowledgement go out.
    QTRY_VERIFY2_WITH_TIMEOUT((log += QString::fromLocal8Bit(tshark->readAll()))
                                  .contains(QLatin1String("Acknowledgement, Block: 3")),
        qPrintable(log.right(2000)), 30000);
    // The readers below open the capture file, so tshark has to finish writing it first.
    tshark->terminate();
    QVERIFY(tshark->waitForFinished(10000));

    // The five readings of the capture run side by side, each tshark in a process of its
    // own; fields() starts one, and its result waits for it.
    std::list<QProcess> readers;
    // Returns a pointer to a running process. readers is a std::list because its elements stay
    // where they are when more are added; a QProcess can be neither moved nor copied.
    auto fields = [&](const QString &filter, const QStringList &names) {
        QStringList args
            = {QStringLiteral("-r"), capture, QStringLiteral("-Y"), filter, QStringLiteral("-T"),
                QStringLiteral("fields"), QStringLiteral("-E"), QStringLiteral("separator=|")};
        for (const QString &n : names)
            args << QStringLiteral("-e") << n;
        QProcess &p = readers.emplace_back();
        p.start(QStringLiteral("tshark"), args);
        return &p;
    };
    // Output that is empty after trimming compares equal to QString(), which is how "no packet
    // matched" is checked.
    auto result = [](QProcess *p) {
        p->waitForFinished(30000);
        return QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed();
    };
    // Just one line is expected. A second reply to the device would add a line and fail the
    // comparison.
    QProcess *replyRun = fields(QStringLiteral("dhcp.type == 2"),
        {QStringLiteral("dhcp.ip.your"), QStringLiteral("dhcp.ip.server"),
            QStringLiteral("dhcp.id"), QStringLiteral("dhcp.hw.mac_addr"),
            QStringLiteral("dhcp.file"), QStringLiteral("dhcp.option.subnet_mask"),
            QStringLiteral("dhcp.option.hostname"), QStringLiteral("udp.dstport")});
    QProcess *serverRun = fields(QStringLiteral("dhcp.type == 2"), {QStringLiteral("dhcp.server")});
    // Matches packets tshark cannot parse and those it marks with an error; none may be there.
    QProcess *malformedRun = fields(QStringLiteral("_ws.malformed || _ws.expert.severity >= error"),
        {QStringLiteral("frame.number")});
    QProcess *oackRun = fields(QStringLiteral("tftp.opcode == 6"),
        {QStringLiteral("tftp.option.name"), QStringLiteral("tftp.option.value")});
    QProcess *blocksRun
        = fields(QStringLiteral("tftp.opcode == 3"), {QStringLiteral("tftp.block")});
    const QString reply = result(replyRun);
    QCOMPARE(reply,
        QStringLiteral("10.77.0.65|10.77.0.64|0xcafe0001|00:12:a3:b4:c5:d6|"
                       "VTL2400W_5.2.0.8.1.bin|255.255.255.0|VTL240|68"));
    QString hostName;
    {
        // The monitor object is kept alive while the static hostConfig() is read.
        const CIpMonitor monitor;
        // The server name field of BOOTP has 64 bytes including the closing zero, so a longer host
        // name arrives cut to 63 characters.
        hostName = CIpMonitor::hostConfig().hostName().left(63);
    }
    QCOMPARE(result(serverRun), hostName);
    QCOMPARE(result(malformedRun), QString());
    QCOMPARE(result(oackRun), QStringLiteral("BSIZE|1024"));
    const QString blocks = result(blocksRun);
    // A retransmitted block would appear as an additional line, so this also checks that each
    // block went out once.
    QCOMPARE(blocks.split(QLatin1Char('\n')).size(), 3);
    QCOMPARE(blocks.split(QLatin1Char('\n')).last(), QStringLiteral("3"));
}

void tst_BootLoaderClient::hostAt254WrapsToFirstHost()
{
    setHostAddress(QStringLiteral("10.77.0.254/24"));
    // The client from init() was built while the host still had .64.
    m_client = newClient();
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    newDevice()->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    // After .254 comes .255, the broadcast address of the /24, and .0 is the network itself, so
    // the search has to go on at .1.
    QCOMPARE(m_client->assignedAddress().toString(), QStringLiteral("10.77.0.1"));
}

void tst_BootLoaderClient::noFreeAddressAfter21Candidates()
{
    // .65 to .85 answer, .86 is free but is the 22nd candidate.
    QStringList taken;
    for (int i = 65; i <= 85; ++i)
        taken << QStringLiteral("10.77.0.%1/24").arg(i);
    setPeerAddresses(taken);
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    newDevice()->send(BootLoaderRequestFields());
    QVERIFY(failed.wait(10000));
    // The error travels as the signal's argument; lastError() below has the same one as a number.
    QCOMPARE(failed[0][0].value<CBootLoaderClient::Error>(), CBootLoaderClient::NoFreeAddress);
    QCOMPARE(m_client->state(), 0);
    QCOMPARE(m_client->lastError(), 6);
    QCOMPARE(
        CBootLoaderClient::errorText(6), QStringLiteral("Download failed - no free address found"));
    // One failure only: no TFTP time-out follows later.
    QTest::qWait(300);
    QCOMPARE(failed.size(), 1);

    // With one more free neighbour below the limit the same walk finds it.
    taken.removeLast();
    // Now 20 neighbours answer, .65 to .84, and .85 is the 21st and last candidate: the limit
    // includes it.
    setPeerAddresses(taken);
    m_client = newClient();
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    newDevice()->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6, 10000));
    QCOMPARE(m_client->assignedAddress().toString(), QStringLiteral("10.77.0.85"));
}

void tst_BootLoaderClient::noFreeAddressWhenSearchWrapsToHost()
{
    // A /29 around the host: .66 to .70 answer, after .70 comes .65, the host itself.
    setHostAddress(QStringLiteral("10.77.0.65/29"));
    // A /29 at .65 spans .64 to .71, of which .65 to .70 can be given to hosts. That is five
    // candidates besides the host, far below the limit of 21, so the failure comes from arriving
    // back at the host and not from the count.
    setPeerAddresses({QStringLiteral("10.77.0.66/29"), QStringLiteral("10.77.0.67/29"),
        QStringLiteral("10.77.0.68/29"), QStringLiteral("10.77.0.69/29"),
        QStringLiteral("10.77.0.70/29")});
    m_client = newClient();
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    newDevice()->send(BootLoaderRequestFields());
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed[0][0].value<CBootLoaderClient::Error>(), CBootLoaderClient::NoFreeAddress);
}

void tst_BootLoaderClient::relayPathGets10_0_0_138WithoutProbe()
{
    QSignalSpy assigned(m_client.get(), &CBootLoaderClient::downloadAddressAssigned);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    // The USB relay's side: its BOOTP client on the in-process relay path.
    CBootpClient relay;
    // Has to be set before start(): it makes this client talk to the server inside the process and
    // not over a network interface.
    relay.setRelayPath(true);
    QSignalSpy replies(&relay, &CBootpClient::replyReceived);
    relay.start();
    QVERIFY(relay.isRunning());
    const CBootpDatagram request(bootLoaderRequest());
    relay.send(request);
    QVERIFY(waitForState(6, 2000));
    QCOMPARE(m_client->assignedAddress().toString(), QStringLiteral("10.0.0.138"));
    // The client of init() answers only at the next request, on the relay path as on the LAN, so
    // the same request is sent again.
    relay.send(request);
    QVERIFY(assigned.wait(3000));
    QTRY_COMPARE(replies.size(), 1);
    const CBootpDatagram reply(replies[0][0].toByteArray());
    // The second argument of the signal is the interface the reply belongs to; here it has to be
    // recognisable as the relay's.
    QVERIFY(CBootLoaderUsbRelay::isRelayedInterface(replies[0][1].value<CIpInterface>()));
    QCOMPARE(reply.yiaddr().toString(), QStringLiteral("10.0.0.138"));
    QCOMPARE(reply.siaddr().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(reply.vendor().optionData(1), QByteArray::fromHex("ff000000"));
}

// Any local user may send on the loopback interface: what comes from there is no device, and
// above all not one behind the USB relay.
void tst_BootLoaderClient::loopbackRequestsReachNoDownload()
{
    QSignalSpy found(m_client.get(), &CBootLoaderClient::foundDevice);
    QVERIFY(m_client->startSearch());
    auto *local = new BootLoaderSim(QByteArray(), 68, QHostAddress::LocalHost);
    m_trash.append(local);
    // Both carry the default identifier. If one were heard, CP0712AB1234 would show up in the spy
    // next to RELAYED0001.
    local->send(BootLoaderRequestFields(), QHostAddress::LocalHost);
    local->send(BootLoaderRequestFields(), QHostAddress::Broadcast);
    // Silence is proven by a request on the relay path that is heard after them.
    CBootpClient relay;
    relay.setRelayPath(true);
    relay.start();
    BootLoaderRequestFields fields;
    fields.deviceId = "RELAYED0001";
    relay.send(CBootpDatagram(bootLoaderRequest(fields)));
    QVERIFY(found.wait(3000));
    QTest::qWait(100);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0][0].value<CBootLoaderDevice>().id(), QStringLiteral("RELAYED0001"));
    m_client->stopSearch();

    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    // These name the very device the download waits for, so only the way they came in can keep the
    // state at 4.
    for (int i = 0; i < 3; ++i)
        local->send(BootLoaderRequestFields(), QHostAddress::LocalHost);
    QTest::qWait(300);
    QCOMPARE(m_client->state(), 4);
    QVERIFY(local->replies.isEmpty());
    // The real device on the LAN is still served.
    BootLoaderSim *dev = newDevice();
    dev->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    QCOMPARE(m_client->assignedAddress().toString(), QStringLiteral("10.77.0.65"));
}

void tst_BootLoaderClient::noRequestMeansDeviceNotFound()
{
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    // 500 ms is how long the client waits for the device; no simulated device is created here, so
    // nothing ever answers.
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 500));
    // While one download runs, a second start is refused and the first goes on to its own
    // time-out.
    QVERIFY(!m_client->startDownload(deviceId, writeImage(100), 500));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed[0][0].value<CBootLoaderClient::Error>(), CBootLoaderClient::DeviceNotFound);
    QCOMPARE(m_client->state(), 0);
    QCOMPARE(
        CBootLoaderClient::errorText(m_client->lastError()), QStringLiteral("Device not found"));
}

void tst_BootLoaderClient::noSecondRequestMeansDeviceNotFound()
{
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 1000));
    // The device falls silent after one request: the address is found, but no second request comes
    // to be answered.
    newDevice()->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed[0][0].value<CBootLoaderClient::Error>(), CBootLoaderClient::DeviceNotFound);
    // The failure must be told once, with no later time-out of the TFTP part behind it.
    QTest::qWait(200);
    QCOMPARE(failed.size(), 1);
}

// The device itself asking for another name is no fault of the image file: say so.
void tst_BootLoaderClient::wrongFileNameFromTheDeviceIsToldApart()
{
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    BootLoaderSim *dev = newDevice();
    dev->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    dev->send(BootLoaderRequestFields());
    QTRY_COMPARE(dev->replies.size(), 1);
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), QStringLiteral("10.77.0.65/24")));
    m_lab->enter(m_dev);
    TftpTestClient tftp;
    m_lab->enter(m_host);
    // Sent from the assigned address, so the server takes it for the device, and only the name is
    // wrong.
    tftp.request(QHostAddress(QStringLiteral("10.77.0.64")), QStringLiteral("/etc/passwd"));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed[0][0].value<CBootLoaderClient::Error>(), CBootLoaderClient::WrongFileRequested);
    QCOMPARE(m_client->refusedFileName(), QStringLiteral("/etc/passwd"));
    QVERIFY(CBootLoaderClient::errorText(CBootLoaderClient::WrongFileRequested)
                .contains(QLatin1String("asked for another file")));
    // 1 is TFTP's "file not found". A stranger gets 2 instead, see
    // strangersCannotTakeOrAbortTheDownload().
    QTRY_COMPARE(tftp.errorCode, 1);
}

// Another host on the link claims the device's identifier by BOOTP from its own hardware
// address, and asks the TFTP server for the image or for anything else: it is answered with
// nothing or an error, and the device still gets its address and its image.
// Behind the USB relay as over the LAN: the bootloader asking for another name is told as such.
void tst_BootLoaderClient::wrongFileNameOnTheRelayPathIsToldApart()
{
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    CBootpClient relay;
    relay.setRelayPath(true);
    relay.start();
    const CBootpDatagram request(bootLoaderRequest());
    relay.send(request);
    QVERIFY(waitForState(6));
    relay.send(request);
    QVERIFY(waitForState(7));
    // The relay's read request, under the device's address on the relay path.
    CRelayChannelLink tftp(QHostAddress(QStringLiteral("10.0.0.138")), QStringLiteral("relaytftp"));
    QVERIFY(tftp.bind(0));
    // The spy is set up before the request goes out, as the answer may arrive while the test still
    // waits for the failure.
    QSignalSpy answers(&tftp, &CTftpLink::datagramReceived);
    tftp.send(
        CTftpPacket::readRequest(QStringLiteral("vmlinux.bin"), QStringLiteral("octet")).bytes(),
        QHostAddress::LocalHost, 69);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed[0][0].value<CBootLoaderClient::Error>(), CBootLoaderClient::WrongFileRequested);
    QCOMPARE(m_client->refusedFileName(), QStringLiteral("vmlinux.bin"));
    QCOMPARE(m_client->errorDetails(), QStringLiteral("vmlinux.bin"));
    // wait() only sees signals that come after it is called. If the answer came during the wait
    // for the failure, it returns false, and the list already holding it counts instead.
    QVERIFY(answers.wait(2000) || !answers.isEmpty());
    QCOMPARE(CTftpPacket(answers[0][0].toByteArray()).errorCode(), 1);
}

// A bootloader that gives up mid-transfer says so with an ERROR packet: the download ends then
// and there, with what the device said, not after the retransmissions run out.
void tst_BootLoaderClient::errorFromTheDeviceEndsTheDownloadAtOnce()
{
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QVERIFY(m_client->startDownload(deviceId, writeImage(30000), 10000));
    BootLoaderSim *dev = newDevice();
    dev->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    dev->send(BootLoaderRequestFields());
    QVERIFY(waitForState(7));
    const QString address = m_client->assignedAddress().toString();
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), address + QStringLiteral("/24")));
    m_lab->enter(m_dev);
    TftpTestClient tftp;
    m_lab->enter(m_host);
    // Holding back the acknowledgement leaves the transfer open after its first block, so it
    // cannot finish before the ERROR packet is sent.
    tftp.acknowledge = false;
    tftp.request(
        QHostAddress(QStringLiteral("10.77.0.64")), QStringLiteral("VTL2400W_5.2.0.8.1.bin"));
    QVERIFY(tftp.waitFor([&] { return tftp.count(CTftpPacket::Data) == 1; }, 5000));
    QElapsedTimer clock;
    clock.start();
    // A TFTP transfer runs from a port the server picks for it, not from 69, so the error goes to
    // where the first DATA came from. Code 3 is TFTP's "disk full".
    tftp.sendTo(CTftpPacket::error(3, QStringLiteral("flash full")).bytes(), tftp.received[0].from,
        tftp.received[0].port);
    // Well before the first retransmission (4 s) would be due.
    QVERIFY(failed.wait(3000));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(failed[0][0].value<CBootLoaderClient::Error>(), CBootLoaderClient::TransferAborted);
    QCOMPARE(m_client->errorDetails(), QStringLiteral("error 3: flash full"));
    QCOMPARE(m_client->state(), 0);
    QVERIFY(CBootLoaderClient::errorText(CBootLoaderClient::TransferAborted)
                .contains(QLatin1String("the device ended the transfer")));
}

void tst_BootLoaderClient::strangersCannotTakeOrAbortTheDownload()
{
    // The stranger's own address, .65, is also the first candidate, so the device has to get .66.
    setPeerAddresses({QStringLiteral("10.77.0.65/24")});
    // The device of an earlier test had .65: its neighbour entry must not make .65 look free.
    m_lab->ip(m_host, {QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")});
    const QString image = writeImage(30000);
    QSignalSpy assigned(m_client.get(), &CBootLoaderClient::downloadAddressAssigned);
    QSignalSpy finished(m_client.get(), &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    QVERIFY(m_client->startDownload(deviceId, image, 10000));
    BootLoaderSim *dev = newDevice();
    dev->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    QCOMPARE(m_client->assignedAddress().toString(), QStringLiteral("10.77.0.66"));

    m_lab->enter(m_peer);
    // Both the false bootloader and the foreign TFTP client are created in the peer namespace, so
    // their packets reach the host over the bridge like those of another machine.
    auto *impostor = new BootLoaderSim("e0");
    TftpTestClient stranger;
    m_lab->enter(m_host);
    m_trash.append(impostor);
    // Before the address is given, the image is for nobody.
    stranger.request(
        QHostAddress(QStringLiteral("10.77.0.64")), QStringLiteral("VTL2400W_5.2.0.8.1.bin"));
    // 2 is TFTP's "access violation". The server already listens in state 6, but no address has
    // been given out yet.
    QTRY_COMPARE(stranger.errorCode, 2);
    BootLoaderRequestFields spoofed;
    // Same identifier, other hardware address. The client waits for the next request of the
    // address that started the download, so this one must not move it out of state 6.
    spoofed.chaddr = QByteArray::fromHex("0200deadbeef");
    impostor->send(spoofed);
    QTest::qWait(300);
    QCOMPARE(m_client->state(), 6);
    QVERIFY(assigned.isEmpty());

    dev->send(BootLoaderRequestFields());
    QVERIFY(assigned.wait(3000));
    QTRY_VERIFY(!dev->replies.isEmpty());
    const CBootpDatagram reply = dev->replies.last();
    QCOMPARE(QByteArray(reply.chaddr(), 6), QByteArray::fromHex("0012a3b4c5d6"));

    for (const QString &name : {reply.file(), QStringLiteral("other.bin")}) {
        // Without the reset, the 2 from the previous request would satisfy the check at once.
        stranger.errorCode = -1;
        stranger.request(reply.siaddr(), name);
        // The right name and a wrong one get the same code: the stranger is refused for its
        // address, before the name matters. And unlike the device's own wrong request, this does
        // not end the download.
        QTRY_COMPARE(stranger.errorCode, 2);
    }
    QCOMPARE(m_client->state(), 7);
    QVERIFY(failed.isEmpty());

    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), QStringLiteral("10.77.0.66/24")));
    m_lab->enter(m_dev);
    TftpTestClient tftp;
    m_lab->enter(m_host);
    // The refused attempts must have left the server ready: the device still gets the complete
    // image.
    tftp.request(reply.siaddr(), reply.file());
    QVERIFY(finished.wait(10000));
    QVERIFY(failed.isEmpty());
    QVERIFY2(tftp.data == fileBytes(image), "the device must receive the image byte-exact");
    QVERIFY(stranger.data.isEmpty());
}

void tst_BootLoaderClient::stopDownloadEndsEverything()
{
    QSignalSpy failed(m_client.get(), &CBootLoaderClient::downloadFailed);
    const int downloadWait = 500;
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), downloadWait));
    BootLoaderSim *dev = newDevice();
    dev->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    // Stopping a search must not touch a download in progress.
    m_client->stopSearch();
    QCOMPARE(m_client->state(), 6);
    m_client->stopDownload();
    QCOMPARE(m_client->state(), 0);
    // In state 6 this request would have been answered with the address, so silence now shows that
    // the download is gone.
    dev->send(BootLoaderRequestFields());
    // The wait for the next request, half the download wait, was running at the stop: a
    // download not ended would fail within it, or answer the request.
    QVERIFY(!QTest::qWaitFor(
        [&] { return !failed.isEmpty() || !dev->replies.isEmpty(); }, downloadWait));
    QVERIFY(failed.isEmpty());
    QVERIFY(dev->replies.isEmpty());
    // A new download can bind the ports again at once.
    QVERIFY(m_client->startDownload(deviceId, writeImage(100), 10000));
    // The same simulated device asks again, and the new download has to start its own probe from
    // the beginning.
    dev->send(BootLoaderRequestFields());
    QVERIFY(waitForState(6));
    // Its first request is answered by no one yet: a reply now would still be the old one's.
    QVERIFY(dev->replies.isEmpty());
}

void tst_BootLoaderClient::checkPortsSeesDnsmasq()
{
    // Looks in the sbin folders explicitly, as they are often not in the search path of the
    // environment.
    if (QStandardPaths::findExecutable(
            QStringLiteral("dnsmasq"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
        QFAIL("dnsmasq is needed (package dnsmasq-base)");
    QVERIFY2(m_client->checkPorts(), "nothing holds the ports yet");
    // -k keeps dnsmasq in the foreground, so that the process started here is the one that holds
    // the port and gets terminate(). --port=0 turns its DNS part off, and the empty configuration
    // file keeps the machine's own settings out.
    QProcess *dnsmasq = m_lab->start(m_host,
        {QStringLiteral("dnsmasq"), QStringLiteral("-k"), QStringLiteral("--port=0"),
            QStringLiteral("--conf-file=/dev/null"), QStringLiteral("--interface=br0"),
            QStringLiteral("--dhcp-range=10.77.0.100,10.77.0.150,12h"),
            QStringLiteral("--dhcp-leasefile=") + m_dir.filePath(QStringLiteral("leases")),
            QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("dnsmasq.pid"))});
    QVERIFY(dnsmasq);
    // Wait until dnsmasq holds the port before checking: a check binds port 67 for a moment,
    // and a dnsmasq starting in that moment gives up with "address in use".
    auto dnsmasqHoldsPort = [&] {
        QString sockets;
        // Lists the UDP sockets on port 67 with the processes that own them. Checking for the name
        // makes sure that it is dnsmasq and not another holder.
        return m_lab->run(m_host,
                   {QStringLiteral("ss"), QStringLiteral("-H"), QStringLiteral("-u"),
                       QStringLiteral("-l"), QStringLiteral("-n"), QStringLiteral("-p"),
                       QStringLiteral("sport = :67")},
                   &sockets)
            && sockets.contains(QLatin1String("dnsmasq"));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(dnsmasqHoldsPort(),
        qPrintable(QStringLiteral("dnsmasq did not take port 67: ")
            + QString::fromLocal8Bit(dnsmasq->readAll())),
        10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_client->checkPorts(), 10000);
    // The port check must report dnsmasq without disturbing it.
    QCOMPARE(dnsmasq->state(), QProcess::Running);
    dnsmasq->terminate();
    QVERIFY(dnsmasq->waitForFinished(5000));
    // Once dnsmasq has ended, the ports have to count as free again.
    QTRY_VERIFY_WITH_TIMEOUT(m_client->checkPorts(), 5000);
}

void tst_BootLoaderClient::checkPortsSeesBusyTftpPort()
{
    QVERIFY(m_client->checkPorts());
    {
        QUdpSocket holder;
        // Port 67 stays free here, so only the TFTP port can make the check fail. Leaving the
        // block closes the socket and frees the port for the next step.
        QVERIFY(holder.bind(QHostAddress(QStringLiteral("10.77.0.64")), 69));
        QVERIFY(!m_client->checkPorts());
    }
    {
        // Every host interface is checked, loopback included, though no download listens
        // there any more (the USB relay's path is in-process).
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 69));
        QVERIFY(!m_client->checkPorts());
    }
    // Both holders are gone, so the failures above came from them and leave nothing behind.
    QVERIFY(m_client->checkPorts());
}

void tst_BootLoaderClient::bootpClientSendsAndHearsReplies()
{
    // A server on the device's link stands in for the far end of the USB relay's client.
    m_lab->enter(m_dev);
    auto *server = new BootLoaderSim("d0", 67);
    m_lab->enter(m_host);
    m_trash.append(server);
    CBootpClient client;
    QSignalSpy started(&client, &CBootpClient::started);
    QSignalSpy replies(&client, &CBootpClient::replyReceived);
    client.start();
    // No event loop has run since start(), so the signal has to be emitted within that call.
    QCOMPARE(started.size(), 1);
    QVERIFY(client.isRunning());
    const CBootpDatagram request(bootLoaderRequest());
    client.send(request);
    QTRY_COMPARE(server->replies.size(), 1);
    // What the far end receives must be byte for byte what was passed to send().
    QCOMPARE(server->replies[0].toByteArray(), request.toByteArray());

    CBootpDatagram reply = CBootpServer::makeReply(request, CIpInterface(),
        QHostAddress(QStringLiteral("10.77.0.70")), QStringLiteral("x.bin"), QString());
    QByteArray bytes = reply.toByteArray();
    // A BOOTP message has at least 300 bytes. The one cut to 299 is sent first and has to be
    // dropped, so that only the full one is reported.
    server->sendRaw(bytes.left(299), 68);
    server->sendRaw(bytes, 68);
    QVERIFY(replies.wait(3000));
    QTest::qWait(100);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0][0].toByteArray(), bytes);
    // The reply comes with the host interface it arrived on.
    QCOMPARE(
        replies[0][1].value<CIpInterface>().address(0).toString(), QStringLiteral("10.77.0.64"));

    client.stop();
    QVERIFY(!client.isRunning());
}

// The guiless main creates a QCoreApplication: the tests need an event loop, but no display.
QTEST_GUILESS_MAIN(tst_BootLoaderClient)
#include "tst_bootloaderclient.moc"
