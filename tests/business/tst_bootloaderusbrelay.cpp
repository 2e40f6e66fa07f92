// The bootloader relay for USB-attached devices: the whole download against the device
// emulator behind a frame socket, the relay's frames dissected by tshark, and the relay's
// time-outs, reconnects and bad input against a device end of the test's own.

#include "bootloaderclient.h"
#include "bootloaderusbrelay.h"
#include "bootptestdata.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "netnslab.h"
#include "testsupport.h"
#include "tftppacket.h"
#include "tftpserver.h"
#include "usbcontroller.h"
#include "usbframe.h"
#include "usblinksettings.h"
#include "usbtestpeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <list>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The source MAC of the frames that the test's own device end sends, and the destination expected
// in the relay's ARP reply in badFramesAreDropped. The emulator is not given this address.
const QByteArray DeviceMac = QByteArray::fromHex("001b2c0000a1");

// The timings of the tests that need no device: short, so that waiting for a retry or for the
// end of idle traffic costs little. The emulator tests run with the wizard's (2500, 10000),
// emulatorClosingLinkMidTransfer with the short retry; tst_mywizard reads the wizard's.
constexpr int ShortRetryMs = 250;
// Has to stay well above the 20 ms or so that scheduling may cost, because
// trafficTimeoutEndsRelayedTransfer measures it with a tolerance of just 1 %.
constexpr int ShortTrafficTimeoutMs = 500;
// A timer may fire a little early; the original intervals allowed 4 %.
constexpr int ShortRetryLeastMs = ShortRetryMs - ShortRetryMs / 25;

// Builds a broadcast ARP request by byte offset. The ARP part ends at byte 42 and the zero bytes
// up to 60 are the padding to the smallest Ethernet frame. The target MAC at offset 32 stays zero,
// since it is what the request asks for. A sender of 0 makes it a probe, as a device sends before
// it takes an address.
QByteArray arpRequest(quint32 sender, quint32 target)
{
    QByteArray f(60, '\0');
    f.replace(0, 6, QByteArray(6, char(0xff)));
    f.replace(6, 6, DeviceMac);
    f[12] = 0x08;
    f[13] = 0x06;
    // Ethernet (1), IPv4 (0x0800), address lengths 6 and 4, and operation 1 for a request. The
    // length is passed to QByteArray below because the array starts with a zero byte and has no
    // terminator.
    const char head[] = {0, 1, 8, 0, 6, 4, 0, 1};
    f.replace(14, 8, QByteArray(head, 8));
    f.replace(22, 6, DeviceMac);
    // Writes both addresses in network byte order, highest byte first: 0x0A000001 is shifted by
    // 24, 16, 8 and 0 and gives 0A 00 00 01.
    for (int i = 0; i < 4; ++i) {
        f[28 + i] = char(sender >> (24 - 8 * i));
        f[38 + i] = char(target >> (24 - 8 * i));
    }
    return f;
}

QByteArray readRequest(const QByteArray &options = QByteArray(), quint32 server = 0x0A000001)
{
    // The explicit length keeps the leading zero byte of the opcode; read as a plain C string, the
    // literal would be empty.
    QByteArray rrq("\x00\x01", 2);
    rrq += "image.bin";
    rrq += '\0';
    rrq += "octet";
    rrq += '\0';
    rrq += options;
    return CUsbFrame::udp(
        CBootLoaderUsbRelay::hostMac(), DeviceMac, 0x0A00008A, server, 8192, 69, rrq);
}

// Acknowledges one block. localPort must be the source port of the host's DATA frame, because a
// TFTP transfer leaves port 69 after the request. The block number goes out high byte first: block
// 258 becomes the bytes 1 and 2.
QByteArray ackFrame(quint16 localPort, quint16 block)
{
    const char ack[] = {0, 4, char(block >> 8), char(block)};
    return CUsbFrame::udp(CBootLoaderUsbRelay::hostMac(), DeviceMac, 0x0A00008A, 0x0A000001, 8192,
        localPort, QByteArray(ack, 4));
}

// A TFTP ERROR from the device: opcode 5, the code in two bytes with the high one first, the text
// and its closing zero byte. Like an acknowledgement it goes to the port of the running transfer,
// not to port 69.
QByteArray errorFrame(quint16 localPort, quint16 code, const QByteArray &message)
{
    const QByteArray error
        = QByteArray::fromHex("0005") + char(code >> 8) + char(code & 0xff) + message + '\0';
    return CUsbFrame::udp(
        CBootLoaderUsbRelay::hostMac(), DeviceMac, 0x0A00008A, 0x0A000001, 8192, localPort, error);
}

// The next frame from the host that satisfies wanted, within ms, while the event loop runs.
template<typename Wanted>
QByteArray nextFrame(UsbTestPeer &peer, int ms, Wanted wanted)
{
    // Short receives alternate with event processing, because the relay lives in this thread: a
    // single long blocking receive would keep its timers and socket notifications from running,
    // and no answer would ever be produced. Frames that do not satisfy wanted are consumed and
    // lost, so a test cannot look for them later. An empty result means the time ran out.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const QByteArray f = peer.receive(5);
        if (!f.isEmpty() && wanted(f))
            return f;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return QByteArray();
}

// The relay answers the device's question for 10.0.0.1 on this link.
bool peerSeesArpReply(UsbTestPeer &peer)
{
    // A failed send counts as no reply. The answer is recognised by its EtherType alone, which is
    // enough to show that frames travel in both directions; the addresses inside it are checked by
    // the ARP tests.
    if (!peer.send(arpRequest(0x0A00008A, 0x0A000001)))
        return false;
    return !nextFrame(peer, 5000, [](const QByteArray &f) {
        return CUsbFrame(f).etherType() == 0x0806;
    }).isEmpty();
}

// Debug lines of the relay, with the time each one was written.
QMutex logMutex;
// Shared by the log handler and the tests that time retries; read and written under logMutex. A
// test clears it before the phase it measures, otherwise lines of earlier relays would count as
// its own.
QList<QPair<qint64, QString>> relayLines;
// The one clock for log lines and for the tests' own marks, so that the two can be subtracted. It
// is started before the handler is installed and is not restarted.
QElapsedTimer logClock;
QtMessageHandler previousHandler = nullptr;

// Keeps the lines that report a failed connection attempt and passes everything on to the handler
// that was installed before. The retry tests depend on the category name and on the wording
// "cannot connect": if either changes in the relay, relayLines stays empty and those tests time
// out.
void relayLogHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "nerovia.business.usb.relay") == 0
        && text.startsWith(QLatin1String("cannot connect"))) {
        // Qt calls a message handler in whichever thread logs, hence the mutex. It is released at
        // the end of this block, before the previous handler runs.
        QMutexLocker lock(&logMutex);
        relayLines.append({logClock.elapsed(), text});
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

// Most tests pair a relay with a UsbTestPeer that plays the device on a Unix socket, send
// hand-built frames and wait for the relay's signals or its answering frames; two run the emulator
// process and read its event log instead. Tests run in the order of their declaration, and that
// order matters: relayFramesPassTshark reads the capture left by
// downloadToEmulatorBehindFrameSocket. All of them share the network namespace and the temporary
// folder, so each socket needs a file name of its own.
class tst_BootLoaderUsbRelay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void downloadToEmulatorBehindFrameSocket();
    void relayFramesPassTshark();
    void trafficTimeoutEndsRelayedTransfer();
    void withoutOackPortComesFromFirstData();
    void errorsPassBothWays();
    void arpIsAnsweredOnlyForTheHostAddress();
    void anotherUsersSocketIsNotUsed_data();
    void anotherUsersSocketIsNotUsed();
    void deviceFloodingArpAndNotReadingHangsNothing();
    void disconnectAndReconnectEveryRetryInterval();
    void emulatorClosingLinkMidTransfer();
    void badFramesAreDropped();
    void libusbWithoutDeviceIsRetried();
    void hostMacIsLocallyAdministered();

private:
    QList<QJsonObject> events(const QString &name) const;
    QString writeImage(const QString &name, int size);
    CUsbLinkSettings socketAt(const QString &path) const;

    // Owns the namespace and starts the emulator in it; released in cleanupTestCase, after the
    // last test.
    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QTemporaryDir m_dir;
    // Set in initTestCase, but the file itself appears when the first emulator test runs;
    // relayFramesPassTshark skips when it is absent.
    QString m_pcap;
};

// A failure here keeps all the tests from running. The namespace is entered before any test opens
// a socket, since a socket belongs to the namespace that was current when it was created.
void tst_BootLoaderUsbRelay::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    qRegisterMetaType<CBootLoaderDevice>();
    QVERIFY(QFile::exists(QStringLiteral(NEROVIA_DEVSIM_PATH)));
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    QVERIFY2(!m_host.isEmpty(), qPrintable(m_lab->lastError()));
    // The host side of the relay runs on the namespace's own loopback interface.
    QVERIFY(m_lab->enter(m_host));
    QVERIFY(m_dir.isValid());
    m_pcap = m_dir.filePath(QStringLiteral("usb.pcap"));
    logClock.start();
    // The clock must already run when the first line arrives, so the handler follows it. The
    // filter rule below turns on the category's debug output, on which relayLines depends.
    previousHandler = qInstallMessageHandler(relayLogHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("nerovia.business.usb.relay.debug=true"));
}

void tst_BootLoaderUsbRelay::cleanupTestCase()
{
    // The handler is taken out first, so that what is logged while the namespace is torn down no
    // longer passes through it. A null previousHandler restores Qt's default.
    qInstallMessageHandler(previousHandler);
    m_lab.reset();
}

// Settings with the frame socket path set and all else at its default. The path may be the socket
// itself or a base to which the relay appends a digit; both forms are used in the tests.
CUsbLinkSettings tst_BootLoaderUsbRelay::socketAt(const QString &path) const
{
    CUsbLinkSettings s;
    s.frameSocketPath = path;
    return s;
}

// Reads the log file anew at each call, which is what lets the QTRY macros poll it while the
// emulator is still writing. Both emulator tests use the same file name, so the later one removes
// the file before it starts.
QList<QJsonObject> tst_BootLoaderUsbRelay::events(const QString &name) const
{
    return NeroviaTest::emulatorEvents(m_dir.filePath(QStringLiteral("devsim.jsonl")), name);
}

// Returns the path of the image in the temporary folder; callers take an empty result for a
// failure. A name used twice replaces the earlier image, as the two emulator tests do.
QString tst_BootLoaderUsbRelay::writeImage(const QString &name, int size)
{
    return NeroviaTest::writeImage(m_dir.filePath(name),
        {QStringLiteral("--image-version"), QStringLiteral("5.3.0.1.0"),
            QStringLiteral("--image-size"), QString::number(size)});
}

// Runs the path from the device's BOOTP request to the restart with the new image: the relay
// carries the frames between the emulator and loopback, where the client finds the device and
// serves the file. The emulator's own log then tells what arrived, so the checks do not rest on
// the client's word alone.
void tst_BootLoaderUsbRelay::downloadToEmulatorBehindFrameSocket()
{
    const QString image = writeImage(QStringLiteral("NVR4410B_5.3.0.1.0.bin"), 300000);
    QVERIFY(!image.isEmpty());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    // Taken from the file before the transfer and compared later with the hash that the emulator
    // reports for the bytes it received.
    const QByteArray sha256
        = QCryptographicHash::hash(imageFile.readAll(), QCryptographicHash::Sha256).toHex();

    const QString socket = m_dir.filePath(QStringLiteral("devusb"));
    QProcess *sim = m_lab->start(m_host,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--usb-socket"), socket + "0",
            QStringLiteral("--usb-pcap"), m_pcap, QStringLiteral("--bootloader"),
            QStringLiteral("--log"), m_dir.filePath(QStringLiteral("devsim.jsonl")),
            QStringLiteral("--bootp-interval"), QStringLiteral("500"),
            QStringLiteral("--flash-time"), QStringLiteral("200"), QStringLiteral("--boot-time"),
            QStringLiteral("200")});
    QVERIFY(sim);
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("ready")).isEmpty(), 10000);

    CBootLoaderClient client;
    QSignalSpy found(&client, &CBootLoaderClient::foundDevice);
    // The search is listening before the relay connects, so the first BOOTP request that comes
    // through the link can already be heard.
    QVERIFY(client.startSearch());
    // The wizard's relay: found through the socket path plus its digit.
    CBootLoaderUsbRelay relay(2500, 10000, socketAt(socket));
    relay.connectUsb();
    QVERIFY2(found.wait(15000), "the bootloader behind the USB link must be heard");
    const CBootLoaderDevice device = found[0][0].value<CBootLoaderDevice>();
    // The address of the interface on which the client heard the device. Loopback shows that the
    // request came through the relay.
    QCOMPARE(device.intf().address(0).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(device.boardName(), QStringLiteral("NVR4410B"));

    // Both spies exist before the download starts, so an early end cannot slip past them; failed
    // is there to name the reason when finished does not come.
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(&client, &CBootLoaderClient::downloadFailed);
    QVERIFY(client.startDownload(device.id(), image, 20000));
    QVERIFY2(finished.wait(60000), failed.isEmpty() ? "no end" : "download failed");
    QCOMPARE(client.assignedAddress().toString(), QStringLiteral("10.0.0.138"));

    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("tftp_done")).isEmpty(), 10000);
    const QJsonObject done = events(QStringLiteral("tftp_done")).first();
    QCOMPARE(done.value(QStringLiteral("sha256")).toString().toLatin1(), sha256);
    QCOMPARE(qint64(done.value(QStringLiteral("bytes")).toInt()), imageFile.size());
    QCOMPARE(done.value(QStringLiteral("blksize")).toInt(), 1024);
    QVERIFY(done.value(QStringLiteral("oack")).toBool());
    QCOMPARE(done.value(QStringLiteral("bad_frames")).toInt(), 0);
    // A file of 300000 bytes takes 293 blocks of 1024 bytes: 292 full ones and a last one of 992.
    // The bound lies just below, so the emulator must have checked practically the whole transfer
    // and not a few frames.
    QVERIFY(done.value(QStringLiteral("frames_checked")).toInt() > 290);
    const QJsonObject reply = events(QStringLiteral("bootp_reply")).first();
    QCOMPARE(reply.value(QStringLiteral("yiaddr")).toString(), QStringLiteral("10.0.0.138"));
    QCOMPARE(reply.value(QStringLiteral("siaddr")).toString(), QStringLiteral("10.0.0.1"));
    const QJsonObject arp = events(QStringLiteral("arp_reply")).first();
    QCOMPARE(arp.value(QStringLiteral("mac")).toString(),
        QString::fromLatin1(CBootLoaderUsbRelay::hostMac().toHex(':')));
    const QJsonObject oack = events(QStringLiteral("tftp_oack")).first();
    // The OACK carries 2 bytes of opcode, "BSIZE" and "1024" with their zero bytes, 13 in all.
    // With the UDP header that makes 21, with the IP header 41 and with the Ethernet header 55,
    // which has to be padded to 60 on the wire.
    QCOMPARE(oack.value(QStringLiteral("frame_bytes")).toInt(), 60);
    QCOMPARE(oack.value(QStringLiteral("udp_length")).toInt(), 21);
    // The device flashes the image and comes back in operational mode.
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("flashed")).isEmpty(), 15000);
    // The lambda is called inside the condition because the macro evaluates it again at each
    // attempt, reading the log afresh. The build must be the version written into the image, so a
    // device that came back with its old software does not pass.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            for (const QJsonObject &s : events(QStringLiteral("state")))
                if (s.value(QStringLiteral("to")).toString() == QLatin1String("operational")
                    && s.value(QStringLiteral("build")).toString() == QLatin1String("5.3.0.1.0"))
                    return true;
            return false;
        }(),
        15000);
    QVERIFY(events(QStringLiteral("bad_frame")).isEmpty());
    // Waiting for the exit makes sure that nothing writes to the capture any more when the next
    // test reads it.
    sim->terminate();
    QVERIFY(sim->waitForFinished(10000));
}

void tst_BootLoaderUsbRelay::relayFramesPassTshark()
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        QSKIP("needs tshark");
    if (!QFile::exists(m_pcap))
        QSKIP("needs the capture of downloadToEmulatorBehindFrameSocket");
    // Frames from the host only (source MAC hostMac), with checksum validation on.
    const QString hostMac = QString::fromLatin1(CBootLoaderUsbRelay::hostMac().toHex(':'));
    // The six readings of the capture run side by side, each tshark in a process of its own;
    // run() starts one, and its result waits for it.
    std::list<QProcess> readers;
    // QProcess can be neither copied nor moved, and the pointer returned here must stay valid
    // while later readers are added; a list gives both. Validation of IP and UDP checksums is
    // switched on explicitly, because without it tshark reports them as unverified and the status
    // filters below would match nothing.
    auto run = [&](const QStringList &extra) {
        QProcess &p = readers.emplace_back();
        const QStringList args = {QStringLiteral("-n"), QStringLiteral("-r"), m_pcap,
            QStringLiteral("-o"), QStringLiteral("ip.check_checksum:TRUE"), QStringLiteral("-o"),
            QStringLiteral("udp.check_checksum:TRUE")};
        p.start(tshark, args + extra);
        return &p;
    };
    // Blocks for up to 60 seconds for its own process. The others go on meanwhile, so the waits
    // overlap instead of adding up.
    auto result = [](QProcess *p) {
        p->waitForFinished(60000);
        return QString::fromUtf8(p->readAllStandardOutput());
    };
    const QString fromHost = QStringLiteral("eth.src == %1").arg(hostMac);
    // Expects no output: this selects frames that are malformed, carry a warning or worse, or have
    // a bad checksum (status 0).
    QProcess *badRun = run({QStringLiteral("-Y"),
        fromHost
            + QStringLiteral(" && (_ws.malformed || _ws.expert.severity >= warning || "
                             "ip.checksum.status == 0 || udp.checksum.status == 0)")});
    QProcess *goodRun = run({QStringLiteral("-Y"),
        fromHost + QStringLiteral(" && ip.checksum.status == 1 && udp.checksum.status == 1")});
    QProcess *arpRun = run({QStringLiteral("-Y"), QStringLiteral("arp.opcode == 2"),
        QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
        QStringLiteral("arp.src.hw_mac"), QStringLiteral("-e"),
        QStringLiteral("arp.src.proto_ipv4"), QStringLiteral("-e"),
        QStringLiteral("arp.dst.proto_ipv4"), QStringLiteral("-e"), QStringLiteral("frame.len")});
    // A BOOTP packet has several fields that tshark may list more than once; occurrence=f keeps
    // the first of each, so that the line has a fixed number of columns.
    QProcess *bootpRun = run({QStringLiteral("-Y"), QStringLiteral("dhcp.type == 2"),
        QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-E"),
        QStringLiteral("occurrence=f"), QStringLiteral("-e"), QStringLiteral("ip.src"),
        QStringLiteral("-e"), QStringLiteral("ip.dst"), QStringLiteral("-e"),
        QStringLiteral("dhcp.ip.your"), QStringLiteral("-e"), QStringLiteral("dhcp.ip.server"),
        QStringLiteral("-e"), QStringLiteral("frame.len"), QStringLiteral("-e"),
        QStringLiteral("ip.id"), QStringLiteral("-e"), QStringLiteral("ip.ttl")});
    // The -d option makes tshark decode port 8192 as TFTP, since from the answer to the read
    // request on neither end uses port 69.
    QProcess *oackRun = run({QStringLiteral("-Y"), QStringLiteral("tftp.opcode == 6"),
        QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
        QStringLiteral("udp.dstport"), QStringLiteral("-e"), QStringLiteral("udp.length"),
        QStringLiteral("-e"), QStringLiteral("ip.len"), QStringLiteral("-e"),
        QStringLiteral("frame.len"), QStringLiteral("-e"), QStringLiteral("tftp.option.name"),
        QStringLiteral("-e"), QStringLiteral("tftp.option.value"), QStringLiteral("-d"),
        QStringLiteral("udp.port==8192,tftp")});
    QProcess *dataRun = run(
        {QStringLiteral("-Y"), fromHost + QStringLiteral(" && tftp.opcode == 3 && tftp.block == 1"),
            QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"),
            QStringLiteral("udp.dstport"), QStringLiteral("-e"), QStringLiteral("udp.length"),
            QStringLiteral("-e"), QStringLiteral("ip.src"), QStringLiteral("-e"),
            QStringLiteral("ip.dst"), QStringLiteral("-d"), QStringLiteral("udp.port==8192,tftp")});
    const QString bad = result(badRun);
    QVERIFY2(bad.trimmed().isEmpty(), qPrintable(bad.left(2000)));
    const QString good = result(goodRun);
    // One line per frame with good checksums. This count also proves that tshark really read the
    // capture, which the empty output checked before cannot show.
    QVERIFY(good.count(QLatin1Char('\n')) > 290);

    const QString arp = result(arpRun);
    QVERIFY2(
        arp.startsWith(hostMac + QStringLiteral("\t10.0.0.1\t10.0.0.138\t60")), qPrintable(arp));

    const QString bootp = result(bootpRun);
    QVERIFY2(bootp.startsWith(QStringLiteral(
                 "10.0.0.1\t255.255.255.255\t10.0.0.138\t10.0.0.1\t342\t0xfdfd\t128")),
        qPrintable(bootp));

    const QString oack = result(oackRun);
    QVERIFY2(oack.startsWith(QStringLiteral("8192\t21\t41\t60\tBSIZE\t1024")), qPrintable(oack));

    const QString data = result(dataRun);
    // The first block is a full one: 8 bytes of UDP header, 4 of TFTP header and 1024 of data make
    // 1036.
    QVERIFY2(data.startsWith(QStringLiteral("8192\t1036\t10.0.0.1\t10.0.0.138")), qPrintable(data));
}

// No server runs here, so after the read request there is no traffic and the time-out is what ends
// the relayed transfer. The last steps show that the relay is ready for a new request afterwards.
void tst_BootLoaderUsbRelay::trafficTimeoutEndsRelayedTransfer()
{
    const QString path = m_dir.filePath(QStringLiteral("idle"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CBootLoaderUsbRelay relay(ShortRetryMs, ShortTrafficTimeoutMs, socketAt(path));
    QSignalSpy started(&relay, &CBootLoaderUsbRelay::transferRelayStarted);
    QSignalSpy ended(&relay, &CBootLoaderUsbRelay::transferRelayEnded);
    relay.connectUsb();
    QVERIFY(peer.accept(5000));
    QVERIFY(peer.send(readRequest()));
    QVERIFY(started.wait(5000));
    QVERIFY(relay.isRelayingTransfer());
    // A second read request while one is relayed starts nothing.
    QVERIFY(peer.send(readRequest()));
    // Started after the signal has come, so the measured time is a little shorter than the real
    // one; the limit below is therefore 495 ms, not 500.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(ended.wait(30000));
    QVERIFY2(clock.elapsed() >= ShortTrafficTimeoutMs - ShortTrafficTimeoutMs / 100,
        qPrintable(QString::number(clock.elapsed())));
    // Still 1 although two requests were sent. A second start would also have shown up by now,
    // since the event loop ran until the time-out.
    QCOMPARE(started.size(), 1);
    QVERIFY(!relay.isRelayingTransfer());
    QVERIFY(peer.send(readRequest()));
    QVERIFY(started.wait(5000));
    QCOMPARE(started.size(), 2);
}

// A request without options gets no OACK, so the first DATA frame is where the device learns the
// port of the transfer. The test plays the device block by block, acknowledges to the port each
// frame came from and compares the collected bytes with the file.
void tst_BootLoaderUsbRelay::withoutOackPortComesFromFirstData()
{
    const QString image = writeImage(QStringLiteral("noack.bin"), 1500);
    QVERIFY(!image.isEmpty());
    // The host's server on the relay's in-process path, where the relay's client talks.
    CTftpServer server {QHostAddress(QHostAddress::LocalHost)};
    server.setRelayPath(true);
    server.setFileName(image);
    server.setRemoteName(QStringLiteral("image.bin"));
    QSignalSpy finishedTransfer(&server, &CTftpServer::transferFinished);
    server.start();
    const QString path = m_dir.filePath(QStringLiteral("noack"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CBootLoaderUsbRelay relay(2500, 10000, socketAt(path));
    relay.connectUsb();
    QVERIFY(peer.accept(5000));
    QVERIFY(peer.send(readRequest()));
    QByteArray received;
    for (quint16 block = 1;; ++block) {
        // Accepts whatever frame comes first, so that an unexpected one, such as an OACK or a
        // repeated block, fails the checks below instead of being passed over.
        const QByteArray f = nextFrame(peer, 10000, [](const QByteArray &) { return true; });
        QVERIFY(!f.isEmpty());
        const CUsbFrame frame(f);
        QVERIFY(frame.isUdp());
        QCOMPARE(frame.destinationPort(), quint16(8192));
        const QByteArray p = frame.udpPayload();
        QCOMPARE(int(p.at(1)), 3);
        // The block number is put together high byte first. The casts to quint8 matter where char
        // is signed: a byte of 0x80 or more would otherwise spread its sign over the high byte.
        QCOMPARE(quint16(quint8(p.at(2)) << 8 | quint8(p.at(3))), block);
        received += p.mid(4);
        QVERIFY(peer.send(ackFrame(frame.sourcePort(), block)));
        // Without a negotiated size a full block is 4 + 512 = 516 bytes, and a shorter one ends
        // the file. 1500 bytes come as 516, 516 and 480; a file that is an exact multiple of 512
        // would end with an empty block of 4 bytes, which stops the loop as well.
        if (p.size() < 516)
            break;
    }
    QVERIFY(finishedTransfer.wait(10000));
    QFile f(image);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(received, f.readAll());
}

// An ERROR ends a relayed transfer at once, whichever end sends it: the server's reaches the
// device, the device's reaches the server.
void tst_BootLoaderUsbRelay::errorsPassBothWays()
{
    const QString image = writeImage(QStringLiteral("errors.bin"), 5000);
    QVERIFY(!image.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("errors"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CBootLoaderUsbRelay relay(2500, 10000, socketAt(path));
    QSignalSpy ended(&relay, &CBootLoaderUsbRelay::transferRelayEnded);
    relay.connectUsb();
    QVERIFY(peer.accept(5000));
    // Makes a filter for nextFrame that accepts one TFTP opcode sent to the device's port. The
    // size is tested before the opcode byte is read, and the inner lambda copies opcode because it
    // outlives this call.
    auto isTftp = [](int opcode) {
        return [opcode](const QByteArray &f) {
            const CUsbFrame frame(f);
            return frame.isUdp() && frame.destinationPort() == 8192
                && frame.udpPayload().size() >= 4 && frame.udpPayload().at(1) == char(opcode);
        };
    };

    {
        // The device asks for a name the server does not offer.
        CTftpServer server {QHostAddress(QHostAddress::LocalHost)};
        server.setRelayPath(true);
        server.setFileName(image);
        server.setRemoteName(QStringLiteral("other.bin"));
        server.setPeerAddress(QHostAddress(QStringLiteral("10.0.0.138")));
        server.start();
        QVERIFY(peer.send(readRequest()));
        const QByteArray f = nextFrame(peer, 5000, isTftp(5));
        QVERIFY2(!f.isEmpty(), "the server's ERROR must reach the device");
        // Code 1 is TFTP's "file not found": the request names image.bin while this server offers
        // other.bin.
        QCOMPARE(CTftpPacket(CUsbFrame(f).udpPayload()).errorCode(), 1);
        QVERIFY(NeroviaTest::waitFor([&] { return ended.size() == 1; }, 2000));
        QVERIFY(!relay.isRelayingTransfer());
    }
    // Objects given to deleteLater are freed when control returns to an event loop, which does not
    // happen inside a test function. They are deleted here by hand, so that nothing left over from
    // the first transfer is around when the second server starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        // The device gives up after the first block.
        CTftpServer server {QHostAddress(QHostAddress::LocalHost)};
        server.setRelayPath(true);
        server.setFileName(image);
        server.setRemoteName(QStringLiteral("image.bin"));
        server.setPeerAddress(QHostAddress(QStringLiteral("10.0.0.138")));
        QSignalSpy failed(&server, &CTftpServer::transferFailed);
        server.start();
        QVERIFY(peer.send(readRequest()));
        const QByteArray f = nextFrame(peer, 5000, isTftp(3));
        QVERIFY(!f.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(peer.send(errorFrame(CUsbFrame(f).sourcePort(), 0, "cancelled")));
        QVERIFY(failed.wait(3000));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // PeerError together with the device's own text shows that the server stopped because of
        // the ERROR and not through a time-out of its own. ended counts over both parts of the
        // test, hence 2 below.
        QCOMPARE(failed[0][1].value<CTftpServer::Error>(), CTftpServer::PeerError);
        QCOMPARE(server.peerError(), QStringLiteral("error 0: cancelled"));
        QVERIFY(NeroviaTest::waitFor([&] { return ended.size() == 2; }, 2000));
    }
}

void tst_BootLoaderUsbRelay::arpIsAnsweredOnlyForTheHostAddress()
{
    const QString path = m_dir.filePath(QStringLiteral("arp"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CBootLoaderUsbRelay relay(2500, 10000, socketAt(path));
    relay.connectUsb();
    QVERIFY(peer.accept(5000));
    auto isArpReply = [](const QByteArray &f) { return CUsbFrame(f).etherType() == 0x0806; };
    // The device checking that nobody holds its own address, and a question for another host:
    // the relay plays 10.0.0.1 alone.
    QVERIFY(peer.send(arpRequest(0, 0x0A00008A)));
    QVERIFY(peer.send(arpRequest(0x0A00008A, 0x0A000007)));
    QVERIFY(peer.send(arpRequest(0x0A00008A, 0x0A000001)));
    const QByteArray reply = nextFrame(peer, 5000, isArpReply);
    QVERIFY(!reply.isEmpty());
    // The one answer is the one for 10.0.0.1.
    QCOMPARE(reply.mid(28, 4), QByteArray::fromHex("0a000001"));
    // Catches a late or second answer to any of the three questions.
    QVERIFY(nextFrame(peer, 200, isArpReply).isEmpty());
}

// The rows differ in what the file's owner reveals. In the second one it is root, so a relay that
// looked at the file alone would accept the socket; the process listening behind it still belongs
// to user 65534.
void tst_BootLoaderUsbRelay::anotherUsersSocketIsNotUsed_data()
{
    // Whose the socket file is: the other user's own, or root's (the file changed hands after
    // the other user's program began to listen on it).
    QTest::addColumn<bool>("fileOwnedByRoot");
    QTest::newRow("the other user's file") << false;
    QTest::newRow("root's file, the other user listening") << true;
}

// A shared folder where another local user plants a frame socket at the configured path: the
// relay does not take it for the device, and still finds the device's own socket beside it.
void tst_BootLoaderUsbRelay::anotherUsersSocketIsNotUsed()
{
    QFETCH(bool, fileOwnedByRoot);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty(), "socat is needed");
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/nvshared-XXXXXX"));
    QVERIFY(shared.isValid());
    // As /tmp is: everyone may create files, nobody may remove another's.
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
    const QString base = shared.filePath(QStringLiteral("usblink"));
    QProcess planted;
    planted.setProcessChannelMode(QProcess::MergedChannels);
    // Socat listens as user 65534 on the base path plus "0", the name the relay tries for its
    // first device. The fork option keeps it listening after a connection, so the relay's retries
    // also meet a live socket.
    planted.start(QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("socat"),
            QStringLiteral("UNIX-LISTEN:") + base + QStringLiteral("0,type=5,fork"),
            QStringLiteral("OPEN:/dev/null")});
    QVERIFY(
        NeroviaTest::waitFor([&] { return QFileInfo::exists(base + QStringLiteral("0")); }, 10000));
    // A failed check leaves the function early; the guard stops socat on that way out too, and
    // before the shared folder is removed.
    const auto stopPlanted = qScopeGuard([&] {
        planted.kill();
        planted.waitForFinished(5000);
    });
    if (fileOwnedByRoot)
        QVERIFY(::chown(QFile::encodeName(base + QStringLiteral("0")).constData(), 0, 0) == 0);

    {
        // Only the planted socket: the relay keeps looking, and says why.
        CBootLoaderUsbRelay relay(ShortRetryMs, ShortTrafficTimeoutMs, socketAt(base));
        QSignalSpy connected(relay.usbController(), &CUsbController::connected);
        relay.connectUsb();
        // Read before the event loop runs again, so connectUsb itself must have made the first
        // attempt and stored its reason.
        QVERIFY2(
            relay.usbController()->lastError().contains(QLatin1String("belongs to user 65534")),
            qPrintable(relay.usbController()->lastError()));
        // Three intervals, 750 ms, give the retry timer time to fire repeatedly; a refusal that
        // held for just the first attempt would show up here.
        QTest::qWait(3 * ShortRetryMs);
        QVERIFY(connected.isEmpty());
        QVERIFY(!relay.usbController()->isConnected());
    }
    // The device's own socket beside it is found.
    UsbTestPeer device(base + QStringLiteral("1"));
    QVERIFY(device.listen());
    CBootLoaderUsbRelay relay(ShortRetryMs, ShortTrafficTimeoutMs, socketAt(base));
    QSignalSpy connected(relay.usbController(), &CUsbController::connected);
    relay.connectUsb();
    QVERIFY(device.accept(5000));
    QVERIFY(connected.wait(5000));
    QVERIFY(peerSeesArpReply(device));
}

// The device floods ARP requests and reads none of the answers: the relay's thread goes on
// at its pace, the link is closed by the watchdog, and the relay ends at once.
void tst_BootLoaderUsbRelay::deviceFloodingArpAndNotReadingHangsNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("deaf"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    // Held by pointer so that its destruction can be timed at the end. The watchdog interval is
    // set before the link exists, so it applies from the start.
    auto relay = std::make_unique<CBootLoaderUsbRelay>(
        ShortRetryMs, ShortTrafficTimeoutMs, socketAt(path));
    relay->usbController()->setWatchdogInterval(500);
    QSignalSpy disconnected(relay->usbController(), &CUsbController::disconnected);
    relay->connectUsb();
    QVERIFY(peer.accept(5000));
    UsbTestPeerRescue rescue(peer, 20000);
    // How long the event loop of the relay's thread is kept from running.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    // The gaps between ticks measure how long this thread, which is also the relay's, goes without
    // its event loop. Undisturbed they are about 20 ms. The first tick has nothing to compare with
    // and merely starts the clock.
    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, this, [&] {
        if (sinceTick.isValid())
            longestGap = qMax(longestGap, sinceTick.elapsed());
        sinceTick.start();
    });
    tick.start(20);
    const QByteArray request = arpRequest(0x0A00008A, 0x0A000001);
    QElapsedTimer clock;
    clock.start();
    // Sends in batches of 50 and lets the relay work in between. The results of send are ignored,
    // because the link may close in the middle of a batch. The loop ends with the signal or after
    // 15 seconds.
    while (disconnected.isEmpty() && clock.elapsed() < 15000) {
        for (int i = 0; i < 50; ++i)
            peer.send(request);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY2(!disconnected.isEmpty(), "the watchdog must close a link whose device does not read");
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    QElapsedTimer end;
    end.start();
    // Destroying the relay right after the broken link must not wait for answers that the device
    // never read.
    relay.reset();
    QVERIFY2(end.elapsed() < 2000, qPrintable(QString::number(end.elapsed())));
}

// The peer is destroyed to play a device being unplugged, and created again on the same path for
// its return. In between, the times of the logged failed attempts show the rhythm of the retries.
void tst_BootLoaderUsbRelay::disconnectAndReconnectEveryRetryInterval()
{
    const QString path = m_dir.filePath(QStringLiteral("drop"));
    auto peer = std::make_unique<UsbTestPeer>(path);
    QVERIFY(peer->listen());
    CBootLoaderUsbRelay relay(ShortRetryMs, ShortTrafficTimeoutMs, socketAt(path));
    CUsbController *usb = relay.usbController();
    QSignalSpy disconnected(usb, &CUsbController::disconnected);
    QSignalSpy connected(usb, &CUsbController::connected);
    QSignalSpy ended(&relay, &CBootLoaderUsbRelay::transferRelayEnded);
    relay.connectUsb();
    QVERIFY(peer->accept(5000));
    QVERIFY(connected.wait(5000));
    QVERIFY(peer->send(readRequest()));
    QTRY_VERIFY_WITH_TIMEOUT(relay.isRelayingTransfer(), 5000);
    // The device goes away mid-transfer, and stays away for a while.
    {
        QMutexLocker lock(&logMutex);
        relayLines.clear();
    }
    // Taken from the log's clock and before the peer goes, so the first retry can be measured from
    // here.
    const qint64 lost = logClock.elapsed();
    peer.reset();
    QVERIFY(disconnected.wait(5000));
    // By the time the lost link is reported, the transfer relayed over it must have ended as well,
    // and just once.
    QCOMPARE(ended.size(), 1);
    QVERIFY(!relay.isRelayingTransfer());
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QMutexLocker lock(&logMutex);
            return relayLines.size() >= 3;
        }(),
        20000);
    QList<qint64> retries;
    {
        QMutexLocker lock(&logMutex);
        for (const auto &line : std::as_const(relayLines))
            retries.append(line.first);
    }
    // The first attempt after the loss also has to wait a whole interval; reconnecting at once
    // would fail here. The limit is 250 - 10 = 240 ms.
    QVERIFY2(retries.at(0) - lost >= ShortRetryLeastMs,
        qPrintable(QString::number(retries.at(0) - lost)));
    for (int i = 1; i < retries.size(); ++i)
        QVERIFY2(retries.at(i) - retries.at(i - 1) >= ShortRetryLeastMs,
            qPrintable(QString::number(retries.at(i) - retries.at(i - 1))));
    // Back again: the next retry connects.
    peer = std::make_unique<UsbTestPeer>(path);
    QVERIFY(peer->listen());
    // The relay's retry timer needs the event loop while the peer waits.
    QElapsedTimer wait;
    wait.start();
    bool accepted = false;
    // A short accept alternates with event processing, since the attempt it waits for is made by a
    // timer in this same thread.
    while (!accepted && wait.elapsed() < 10000) {
        accepted = peer->accept(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY(accepted);
    // The count includes the connection from the start of the test, so 2 means one reconnection.
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 10000);
}

void tst_BootLoaderUsbRelay::emulatorClosingLinkMidTransfer()
{
    const QString image = writeImage(QStringLiteral("NVR4410B_5.3.0.1.0.bin"), 200000);
    QVERIFY(!image.isEmpty());
    // The log of the earlier emulator test already contains "ready" and "tftp_done"; left in
    // place, it would satisfy the waits below before this emulator has done anything.
    QFile::remove(m_dir.filePath(QStringLiteral("devsim.jsonl")));
    const QString socket = m_dir.filePath(QStringLiteral("closing"));
    QProcess *sim = m_lab->start(m_host,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--usb-socket"), socket,
            QStringLiteral("--usb-close-after"), QStringLiteral("40"),
            QStringLiteral("--bootloader"), QStringLiteral("--log"),
            m_dir.filePath(QStringLiteral("devsim.jsonl")), QStringLiteral("--bootp-interval"),
            QStringLiteral("500"), QStringLiteral("--flash-time"), QStringLiteral("200"),
            QStringLiteral("--boot-time"), QStringLiteral("200")});
    QVERIFY(sim);
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("ready")).isEmpty(), 10000);
    // The retry after the lost link is what is timed here, with the short one; the traffic
    // time-out stays the wizard's, longer than the device's pauses between its requests.
    CBootLoaderUsbRelay relay(ShortRetryMs, 10000, socketAt(socket));
    QSignalSpy disconnected(relay.usbController(), &CUsbController::disconnected);
    QSignalSpy connected(relay.usbController(), &CUsbController::connected);
    relay.connectUsb();
    CBootLoaderClient client;
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    // The download is started by the device's id without a search before it, so the client picks
    // the device out of the requests that the relay brings in.
    QVERIFY(client.startDownload(QStringLiteral("NVSIM0001"), image, 20000));
    QVERIFY(disconnected.wait(30000));
    QElapsedTimer clock;
    clock.start();
    // Two connections in all: the first one and the one after the emulator closed the link. The
    // clock was started on the loss, so the retry must not come sooner than 240 ms later.
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 10000);
    QVERIFY2(clock.elapsed() >= ShortRetryLeastMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("tftp_failed")).isEmpty(), 10000);
    QVERIFY(!events(QStringLiteral("usb_disconnected")).isEmpty());
    // The device asks again; a new download over the new link brings the whole image.
    client.stopDownload();
    QVERIFY(client.startDownload(QStringLiteral("NVSIM0001"), image, 20000));
    QVERIFY(finished.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("tftp_done")).isEmpty(), 10000);
    QFile f(image);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The broken transfer ended in tftp_failed, so the first tftp_done in the fresh log belongs to
    // the second download.
    QCOMPARE(events(QStringLiteral("tftp_done")).first().value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()));
    sim->terminate();
    QVERIFY(sim->waitForFinished(10000));
}

// Sends frames that are each wrong in one way and then a correct ARP request. The relay must
// neither start a transfer nor lose the link, and must still answer.
void tst_BootLoaderUsbRelay::badFramesAreDropped()
{
    const QString path = m_dir.filePath(QStringLiteral("bad"));
    UsbTestPeer peer(path);
    QVERIFY(peer.listen());
    CBootLoaderUsbRelay relay(2500, 10000, socketAt(path));
    QSignalSpy started(&relay, &CBootLoaderUsbRelay::transferRelayStarted);
    relay.connectUsb();
    QVERIFY(peer.accept(5000));

    QList<QByteArray> bad;
    // Five bytes do not even hold an Ethernet header. The 41 bytes are one short of the Ethernet,
    // IP and UDP headers together, 14 + 20 + 8 = 42.
    bad << QByteArray(5, 'x') << readRequest().left(41);
    QByteArray otherType = readRequest();
    otherType[12] = char(0x86);
    otherType[13] = char(0xdd);
    bad << otherType;
    QByteArray overrun = readRequest();
    // Offset 38 is 14 + 20 + 4, the high byte of the UDP length. The true length of 26, 0x001A,
    // becomes 0x7F1A, or 32538.
    overrun[38] = char(0x7f); // UDP length far past the frame
    bad << overrun;
    QByteArray badSum = readRequest();
    // Offset 45 is the fourth payload byte, the "m" of image.bin; flipping 0x20 turns it into "M".
    // The request stays well formed, so the checksum is the one thing that gives it away.
    badSum[45] = char(badSum[45] ^ 0x20);
    bad << badSum;
    BootLoaderRequestFields fields;
    QByteArray bootp = CUsbFrame::udp(
        QByteArray(6, char(0xff)), DeviceMac, 0, 0xffffffffu, 68, 67, bootLoaderRequest(fields));
    bootp[38] = char(0x02); // UDP length 512 in a 342-byte frame
    bad << bootp;
    // A read request for another host than 10.0.0.1 is relayed nowhere.
    bad << readRequest(QByteArray(), 0xC0000201);
    // Cut after two of the four bytes of the sender address; the target address, which decides
    // whether to answer, is missing altogether.
    QByteArray shortArp = arpRequest(0x0A00008A, 0x0A000001).left(30);
    bad << shortArp;
    // 10,000 frames a second for a second: every kind above, over and over.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10000; ++i) {
        peer.send(bad.at(i % bad.size()));
        // After each hundred frames the loop waits for the clock to catch up: frame 100 may not be
        // passed before 10 ms, frame 10,000 not before 1000 ms. The waiting time goes to the event
        // loop, so the relay reads along. Each of the eight kinds is sent 1250 times.
        if (i % 100 == 99) {
            while (clock.elapsed() < (i + 1) / 10)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Still answering: an ARP request after the flood gets its reply.
    QVERIFY(relay.usbController()->isConnected());
    QVERIFY(peer.send(arpRequest(0x0A00008A, 0x0A000001)));
    // The long limit allows for frames of the flood that are still queued ahead of the request.
    const QByteArray reply = nextFrame(
        peer, 30000, [](const QByteArray &f) { return CUsbFrame(f).etherType() == 0x0806; });
    QCOMPARE(reply.mid(0, 6), DeviceMac);
    QCOMPARE(reply.mid(6, 6), CBootLoaderUsbRelay::hostMac());
    QCOMPARE(reply.size(), 60);
    QVERIFY(started.isEmpty());
    QVERIFY(!relay.isRelayingTransfer());
}

// No socket path is set, so the relay looks for a USB device by its identifiers instead. The
// failed attempts are observed through the log, as in the reconnect test.
void tst_BootLoaderUsbRelay::libusbWithoutDeviceIsRetried()
{
    // Identifiers that no attached device has: the relay keeps asking, and nothing else.
    CUsbLinkSettings s;
    QVERIFY(CUsbLinkSettings::parseIds(QStringLiteral("f00d:0bad"), &s.ids));
    // Bit 7 of a USB endpoint address gives the direction: 0x81 is endpoint 1 towards the host,
    // 0x02 endpoint 2 towards the device.
    s.endpointIn = 0x81;
    s.endpointOut = 0x02;
    {
        QMutexLocker lock(&logMutex);
        relayLines.clear();
    }
    CBootLoaderUsbRelay relay(ShortRetryMs, ShortTrafficTimeoutMs, s);
    QSignalSpy connected(relay.usbController(), &CUsbController::connected);
    QSignalSpy disconnected(relay.usbController(), &CUsbController::disconnected);
    QSignalSpy started(&relay, &CBootLoaderUsbRelay::transferRelayStarted);
    relay.connectUsb();
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QMutexLocker lock(&logMutex);
            return relayLines.size() >= 3;
        }(),
        20000);
    // Held to the end of the function so that the list cannot grow while it is read. The lock is
    // declared after the relay and so released before it is destroyed; a line logged from there
    // would otherwise block on the mutex.
    QMutexLocker lock(&logMutex);
    for (int i = 0; i < relayLines.size(); ++i) {
        QVERIFY2(relayLines.at(i).second.contains(QLatin1String("f00d:0bad")),
            qPrintable(relayLines.at(i).second));
        // The first attempt may come directly from connectUsb, so the interval is checked from the
        // second line on.
        if (i > 0)
            QVERIFY(relayLines.at(i).first - relayLines.at(i - 1).first >= ShortRetryLeastMs);
    }
    QVERIFY(connected.isEmpty());
    QVERIFY(disconnected.isEmpty());
    QVERIFY(started.isEmpty());
    QVERIFY(!relay.usbController()->isConnected());
}

void tst_BootLoaderUsbRelay::hostMacIsLocallyAdministered()
{
    const QByteArray mac = CBootLoaderUsbRelay::hostMac();
    QCOMPARE(mac.size(), 6);
    // In the first byte of a MAC address, bit 0x02 marks an address assigned locally and not by a
    // manufacturer, so it cannot clash with one from real hardware. Bit 0x01 would make it a group
    // address, which is not valid as the source of a frame.
    QVERIFY(quint8(mac.at(0)) & 0x02);
    QVERIFY(!(quint8(mac.at(0)) & 0x01));
}

// A QCoreApplication is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(tst_BootLoaderUsbRelay)
#include "tst_bootloaderusbrelay.moc"
