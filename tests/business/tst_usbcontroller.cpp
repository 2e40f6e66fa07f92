// The USB modem link: the frame socket engine against a peer of the test's own, the worker
// thread's signals, the watchdog after a write, and the libusb engine with identifiers that
// no attached device has.

#include "configuration.h"
#include "usbcontroller.h"
#include "usbframe.h"
#include "usblinksettings.h"
#include "usbtestpeer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_UsbController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void internetChecksumOfRfc1071Example();
    void framesThatAreNotUdpAreRefused_data();
    void framesThatAreNotUdpAreRefused();
    void connectFailsWithoutSocket();
    void pathsEndingInDigitsAreTriedInOrder();
    void framesBothWays();
    void peerClosingGivesDisconnected();
    void watchdogClosesLinkAfterWrite();
    void floodOfBadFramesLeavesLinkWorking();
    void deviceThatStopsReadingHoldsNoWrite();
    void stopDuringAStalledWriteIsPrompt();
    void libusbLoadedWhenALinkIsMade();
    void libusbLooksForConfiguredIdentifiers();
    void libusbUnconfiguredFindsNothing();

private:
    QTemporaryDir m_dir;
};

namespace {

// The watchdog the watchdog test runs with; the production one (5 s) is read there.
constexpr int ShortWatchdogMs = 400;

// The payload's length is passed explicitly because its first byte is 0, where a plain C string
// would end.
QByteArray udpFrame(const QByteArray &payload = QByteArray("\x00\x04\x00\x01", 4))
{
    return CUsbFrame::udp(QByteArray::fromHex("024e56555342"), QByteArray::fromHex("001b2c000001"),
        0x0A00008A, 0x0A000001, 8192, 3333, payload);
}

} // namespace

void tst_UsbController::internetChecksumOfRfc1071Example()
{
    // RFC 1071 section 3: the words 0001 f203 f4f5 f6f7 sum to ddf2, complemented 220d.
    const QByteArray words = QByteArray::fromHex("0001f203f4f5f6f7");
    // The plain sum is 2ddf0; adding the carry 2 back to ddf0 gives ddf2.
    QCOMPARE(CUsbFrame::internetChecksum(words.constData(), int(words.size())), quint16(0x220d));
    // A frame we built checks out: both sums over their ranges give 0.
    const CUsbFrame f(udpFrame());
    QVERIFY(f.isUdp());
    QCOMPARE(f.udpPayload(), QByteArray("\x00\x04\x00\x01", 4));
    // Headers of 14, 20 and 8 bytes plus 4 of payload make 46, padded to the Ethernet minimum of
    // 60. The payload above still came back as 4 bytes, so its length is taken from the UDP header
    // and not from the frame.
    QCOMPARE(f.size(), 60);
}

void tst_UsbController::framesThatAreNotUdpAreRefused_data()
{
    QTest::addColumn<QByteArray>("frame");
    // Offsets in the frame: Ethernet header 0 to 13, IPv4 header 14 to 33, UDP header 34 to 41,
    // payload from 42. The 30 bytes of the short row therefore end inside the IPv4 header.
    const QByteArray good = udpFrame();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << good.left(30);
    QByteArray arpType = good;
    // 0806 is the EtherType of ARP, but the body is still IPv4, so the frame must not pass as an
    // ARP request either.
    arpType[12] = 0x08;
    arpType[13] = 0x06;
    QTest::newRow("other EtherType") << arpType;
    QByteArray overrun = good;
    overrun[38] = 0x05; // UDP length 1280 in a 60-byte frame
    overrun[39] = 0x00;
    QTest::newRow("UDP length overrun") << overrun;
    QByteArray ipSum = good;
    ipSum[24] = char(ipSum[24] ^ 0x01);
    QTest::newRow("IPv4 checksum") << ipSum;
    QByteArray udpSum = good;
    // Byte 43 is in the payload, which the IPv4 header checksum does not cover, so the UDP
    // checksum has to catch it.
    udpSum[43] = char(udpSum[43] ^ 0x10);
    QTest::newRow("UDP checksum") << udpSum;
    QByteArray fragment = good;
    fragment[20] = 0x20; // more fragments
    QTest::newRow("fragment") << fragment;
}

void tst_UsbController::framesThatAreNotUdpAreRefused()
{
    QFETCH(QByteArray, frame);
    const CUsbFrame f(frame);
    QVERIFY(!f.isUdp());
    // A refused frame gives no payload at all, not the part that could be read.
    QVERIFY(f.udpPayload().isEmpty());
    QVERIFY(!f.isArpRequest());
}

void tst_UsbController::connectFailsWithoutSocket()
{
    CUsbLinkSettings s;
    s.frameSocketPath = m_dir.filePath(QStringLiteral("nothing"));
    CUsbController usb(s);
    QSignalSpy connected(&usb, &CUsbController::connected);
    usb.start();
    QVERIFY(!usb.connect());
    QVERIFY(!usb.isConnected());
    QVERIFY2(usb.lastError().contains(QLatin1String("nothing")), qPrintable(usb.lastError()));
    QCOMPARE(usb.write(udpFrame()), -1);
    // wait() runs the event loop, so a signal still queued from the worker thread would be
    // noticed.
    QVERIFY(!connected.wait(200));
}

void tst_UsbController::pathsEndingInDigitsAreTriedInOrder()
{
    const QString base = m_dir.filePath(QStringLiteral("usb"));
    // Nothing listens at the bare path. The controller has to add digits itself and meet 3 before
    // 7.
    UsbTestPeer third(base + QLatin1Char('3'));
    UsbTestPeer seventh(base + QLatin1Char('7'));
    QVERIFY(third.listen());
    QVERIFY(seventh.listen());
    CUsbLinkSettings s;
    s.frameSocketPath = base;
    CUsbController usb(s);
    QSignalSpy connected(&usb, &CUsbController::connected);
    usb.start();
    QVERIFY(usb.connect());
    QVERIFY(third.accept(5000));
    // connect() has already returned true; the signal arrives later, through the event loop.
    QVERIFY(connected.wait(5000));
    // The full path is used as it stands.
    CUsbLinkSettings full;
    full.frameSocketPath = base + QLatin1Char('7');
    CUsbController other(full);
    other.start();
    QVERIFY(other.connect());
    QVERIFY(seventh.accept(5000));
}

void tst_UsbController::framesBothWays()
{
    const QString path = m_dir.filePath(QStringLiteral("both"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CUsbLinkSettings s;
    s.frameSocketPath = path;
    CUsbController usb(s);
    QSignalSpy ready(&usb, &CUsbController::readyRead);
    usb.start();
    QVERIFY(usb.connect());
    QVERIFY(peer.accept(5000));
    // With its headers this frame is 1070 bytes. A SOCK_SEQPACKET socket keeps message boundaries,
    // so one receive() returns it whole.
    const QByteArray out = udpFrame(QByteArray(1028, 'x'));
    QCOMPARE(usb.write(out), int(out.size()));
    QCOMPARE(peer.receive(5000), out);
    const QByteArray in = udpFrame();
    QVERIFY(peer.send(in));
    QVERIFY(ready.wait(5000));
    QCOMPARE(usb.data(), in);
    // Longer than a read may be: dropped, and the next frame still comes.
    QVERIFY(peer.send(QByteArray(CUsbController::MaxFrameSize + 1, 'y')));
    // The added byte sets this frame apart from the first, so data() left over from before could
    // not pass the comparison.
    QVERIFY(peer.send(in + "z"));
    QVERIFY(ready.wait(5000));
    QCOMPARE(usb.data(), in + "z");
    // Two signals for three frames sent: the dropped one was not announced.
    QCOMPARE(ready.size(), 2);
}

void tst_UsbController::peerClosingGivesDisconnected()
{
    const QString path = m_dir.filePath(QStringLiteral("close"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CUsbLinkSettings s;
    s.frameSocketPath = path;
    CUsbController usb(s);
    QSignalSpy disconnected(&usb, &CUsbController::disconnected);
    usb.start();
    QVERIFY(usb.connect());
    QVERIFY(peer.accept(5000));
    // This closes the accepted connection but not the listener, which is why the second connect()
    // below can succeed.
    peer.closeConnection();
    QVERIFY(disconnected.wait(5000));
    QVERIFY(!usb.isConnected());
    QCOMPARE(usb.write(udpFrame()), -1);
    // And it connects again once asked.
    QVERIFY(usb.connect());
    QVERIFY(peer.accept(5000));
}

void tst_UsbController::watchdogClosesLinkAfterWrite()
{
    const QString path = m_dir.filePath(QStringLiteral("watchdog"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CUsbLinkSettings s;
    s.frameSocketPath = path;
    CUsbController usb(s);
    QCOMPARE(usb.watchdogInterval(), 5000);
    usb.setWatchdogInterval(ShortWatchdogMs);
    QSignalSpy disconnected(&usb, &CUsbController::disconnected);
    usb.start();
    QVERIFY(usb.connect());
    QVERIFY(peer.accept(5000));
    // A quiet link without writes stays open.
    QVERIFY(!disconnected.wait(2 * ShortWatchdogMs));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(usb.write(udpFrame()) > 0);
    QVERIFY(disconnected.wait(15000));
    QVERIFY2(clock.elapsed() >= ShortWatchdogMs, qPrintable(QString::number(clock.elapsed())));
    // A frame read after the write keeps it open.
    QVERIFY(usb.connect());
    QVERIFY(peer.accept(5000));
    QSignalSpy ready(&usb, &CUsbController::readyRead);
    QVERIFY(usb.write(udpFrame()) > 0);
    // write() only hands the frame over: the device answers once it has it.
    QCOMPARE(peer.receive(5000), udpFrame());
    QVERIFY(peer.send(udpFrame()));
    QVERIFY(ready.wait(5000));
    QVERIFY(!disconnected.wait(2 * ShortWatchdogMs));
}

void tst_UsbController::floodOfBadFramesLeavesLinkWorking()
{
    const QString path = m_dir.filePath(QStringLiteral("flood"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CUsbLinkSettings s;
    s.frameSocketPath = path;
    CUsbController usb(s);
    int frames = 0;
    // With usb as the context object the lambda runs in the thread usb lives in, so the plain int
    // needs no lock.
    QObject::connect(&usb, &CUsbController::readyRead, &usb, [&frames] { ++frames; });
    usb.start();
    QVERIFY(usb.connect());
    QVERIFY(peer.accept(5000));
    // 10,000 frames in about a second, of every bad kind; what the socket cannot take
    // at once is left out, as on a real link.
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    for (int i = 0; i < 10000; ++i) {
        // Every third frame has 0 to 13 bytes, less than an Ethernet header. The others have 60 to
        // 459 bytes of one repeated value: i = 100 gives 160 bytes.
        QByteArray f = i % 3 == 0 ? QByteArray(i % 14, 'a') : QByteArray(60 + i % 400, char(i));
        // The peer sends without blocking, so a full socket queue makes send() return false and
        // the frame is not counted.
        if (peer.send(f))
            ++sent;
        if (i % 100 == 99) {
            QCoreApplication::processEvents();
            // Paces the flood at 100 frames per 10 ms: after i = 99 it waits until 10 ms have
            // passed, after i = 9999 until 1000 ms. The event loop keeps running meanwhile, so
            // queued signals are delivered.
            while (clock.elapsed() < (i + 1) / 10)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    QVERIFY(sent > 0);
    QVERIFY(peer.send(udpFrame()));
    // The good frame was sent last, so data() settles on it once the backlog has been read. Until
    // then the condition is polled.
    QTRY_VERIFY_WITH_TIMEOUT(usb.data() == udpFrame(), 20000);
    QVERIFY(frames > 0);
    QVERIFY(usb.isConnected());
}

// The device end stops reading: the socket's buffer fills up. Handing frames over never waits
// for the device, frames beyond what may wait are dropped, and the watchdog closes the link.
void tst_UsbController::deviceThatStopsReadingHoldsNoWrite()
{
    const QString path = m_dir.filePath(QStringLiteral("deaf"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CUsbLinkSettings s;
    s.frameSocketPath = path;
    CUsbController usb(s);
    usb.setWatchdogInterval(ShortWatchdogMs);
    QSignalSpy disconnected(&usb, &CUsbController::disconnected);
    usb.start();
    QVERIFY(usb.connect());
    QVERIFY(peer.accept(5000));
    UsbTestPeerRescue rescue(peer, 20000);
    const QByteArray frame = udpFrame(QByteArray(1000, 'x'));
    int accepted = 0;
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    // Far more than the socket holds; a write that waited for the device would take seconds.
    for (int i = 0; i < 3000 && clock.elapsed() < 3000; ++i) {
        if (usb.write(frame) > 0)
            ++accepted;
        else
            ++refused;
    }
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(refused > 0, "a device that does not read cannot make the host hoard frames");
    QVERIFY(accepted >= CUsbController::MaxQueuedFrames);
    QVERIFY(disconnected.wait(10000));
    QVERIFY(!usb.isConnected());
    QCOMPARE(usb.write(frame), -1);
    rescue.stop();
}

void tst_UsbController::stopDuringAStalledWriteIsPrompt()
{
    const QString path = m_dir.filePath(QStringLiteral("stalled"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CUsbLinkSettings s;
    s.frameSocketPath = path;
    auto usb = std::make_unique<CUsbController>(s);
    QCOMPARE(usb->watchdogInterval(), 5000);
    usb->start();
    QVERIFY(usb->connect());
    QVERIFY(peer.accept(5000));
    UsbTestPeerRescue rescue(peer, 20000);
    const QByteArray frame = udpFrame(QByteArray(1000, 'x'));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000 && clock.elapsed() < 3000; ++i)
        usb->write(frame);
    // The worker is waiting for the device now; the end of the program does not.
    QElapsedTimer stop;
    stop.start();
    usb.reset();
    QVERIFY2(stop.elapsed() < 2000, qPrintable(QString::number(stop.elapsed())));
    rescue.stop();
}

namespace {

// A shared library shows up in the process's own memory map once it is loaded. A map that cannot
// be opened counts as not loaded.
bool libusbMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libusb-1.0.so");
}

} // namespace

// The frame socket links above never needed libusb: it is loaded when a link to a real USB
// device is first made, not by every start of a program that could make one.
void tst_UsbController::libusbLoadedWhenALinkIsMade()
{
    QVERIFY(!libusbMapped());
    CUsbLinkSettings s;
    QVERIFY(CUsbLinkSettings::parseIds(QStringLiteral("f00d:0bad"), &s.ids));
    // Bit 7 of a USB endpoint address gives the direction: 0x81 is endpoint 1 towards the host,
    // 0x02 is endpoint 2 towards the device.
    s.endpointIn = 0x81;
    s.endpointOut = 0x02;
    QVERIFY(s.isUsbComplete());
    CUsbController usb(s);
    usb.start();
    QVERIFY(!usb.connect());
    QVERIFY(libusbMapped());
    // The failure must come from the absent device and not from an absent library, so this test
    // needs libusb installed.
    QVERIFY2(
        !usb.lastError().contains(QLatin1String("not installed")), qPrintable(usb.lastError()));
}

void tst_UsbController::libusbLooksForConfiguredIdentifiers()
{
    QFile config(m_dir.filePath(QStringLiteral("usb.config")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The second identifier is in upper case after a space, and is expected back as f00d:0bae.
    config.write("<configuration><UsbDevices>f00d:0bad, F00D:0BAE</UsbDevices><UsbInterface>1"
                 "</UsbInterface><UsbEndpointIn>0x81</UsbEndpointIn><UsbEndpointOut>0x02"
                 "</UsbEndpointOut></configuration>");
    // Closing writes out the buffered text before load() and the script read the file.
    config.close();
    CConfiguration c;
    QVERIFY(c.load(config.fileName(), QStringLiteral("en")));
    QStringList problems;
    const CUsbLinkSettings s = CUsbLinkSettings::fromConfiguration(c, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char(';'))));
    QCOMPARE(s.ids.size(), 2);
    QCOMPARE(CUsbLinkSettings::idText(s.ids.at(0)), QStringLiteral("f00d:0bad"));
    QCOMPARE(CUsbLinkSettings::idText(s.ids.at(1)), QStringLiteral("f00d:0bae"));
    QCOMPARE(s.interfaceNumber, 1);
    QCOMPARE(s.endpointIn, 0x81);
    QCOMPARE(s.endpointOut, 0x02);
    QVERIFY(!s.usesFrameSocket());
    // The udev rule made from the same file names the same devices.
    QProcess rule;
    // Running the script through sh does not depend on its execute permission.
    rule.start(QStringLiteral("sh"),
        {QStringLiteral(NEROVIA_USB_RULE_SCRIPT), QStringLiteral("--config"), config.fileName()});
    QVERIFY(rule.waitForFinished(10000));
    QCOMPARE(rule.exitCode(), 0);
    const QString rules = QString::fromUtf8(rule.readAllStandardOutput());
    for (const CUsbLinkSettings::Id &id : s.ids) {
        // idText() gives vendor and product as four hex digits each with a colon between: left(4)
        // of f00d:0bad is f00d, mid(5) is 0bad.
        const QString line
            = QStringLiteral("ATTR{idVendor}==\"%1\", ATTR{idProduct}==\"%2\", TAG+=\"uaccess\"")
                  .arg(CUsbLinkSettings::idText(id).left(4), CUsbLinkSettings::idText(id).mid(5));
        QVERIFY2(rules.contains(line), qPrintable(rules));
    }
    // Two grants for two identifiers: the script has added no other device.
    QCOMPARE(rules.count(QLatin1String("uaccess\"")), 2);

    CUsbController usb(s);
    QSignalSpy connected(&usb, &CUsbController::connected);
    QSignalSpy disconnected(&usb, &CUsbController::disconnected);
    QSignalSpy ready(&usb, &CUsbController::readyRead);
    usb.start();
    // Repeating the attempt shows that a failed connect() leaves the controller able to try again
    // and to report the same way.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!usb.connect());
        // The message either lists the identifiers looked for, in configured order, or speaks of
        // libusb itself, as the outcome depends on the machine.
        QVERIFY2(usb.lastError().contains(QLatin1String("f00d:0bad f00d:0bae"))
                || usb.lastError().contains(QLatin1String("libusb")),
            qPrintable(usb.lastError()));
    }
    QCOMPARE(usb.write(udpFrame()), -1);
    QVERIFY(!connected.wait(300));
    QVERIFY(disconnected.isEmpty());
    QVERIFY(ready.isEmpty());
}

void tst_UsbController::libusbUnconfiguredFindsNothing()
{
    // The extra parentheses keep this from being read as the declaration of a function named usb.
    CUsbController usb((CUsbLinkSettings()));
    usb.start();
    QVERIFY(!usb.connect());
    QVERIFY2(
        usb.lastError().contains(QLatin1String("no USB identifiers")), qPrintable(usb.lastError()));
    QList<CUsbLinkSettings::Id> ids;
    // Five digits before the colon and a text without a colon are both refused.
    QVERIFY(!CUsbLinkSettings::parseIds(QStringLiteral("12345:1"), &ids));
    QVERIFY(!CUsbLinkSettings::parseIds(QStringLiteral("1a2b"), &ids));
    QVERIFY(CUsbLinkSettings::parseIds(QString(), &ids));
    QVERIFY(ids.isEmpty());
    // Without identifiers the udev rule grants nothing.
    QProcess rule;
    rule.start(QStringLiteral("sh"), {QStringLiteral(NEROVIA_USB_RULE_SCRIPT)});
    QVERIFY(rule.waitForFinished(10000));
    // Exit code 1 tells this case from the 0 of a file with identifiers, and nothing is printed
    // that could be installed as a rule.
    QCOMPARE(rule.exitCode(), 1);
    QVERIFY(rule.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(tst_UsbController)
#include "tst_usbcontroller.moc"
