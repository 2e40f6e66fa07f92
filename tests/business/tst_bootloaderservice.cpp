// Several bootloader downloads at once on one host interface, sharing its bootloader service:
// emulated benches of two and eight bootloaders (nerovia-devsim --count N), each device with its
// image and an address of its own, one device that dies mid-transfer while the others finish,
// and a stranger on the link asking for the image meanwhile.

#include "bootloaderclient.h"
#include "bootloaderservice.h"
#include "ipmonitor.h"
#include "netnslab.h"
#include "testsupport.h"
#include "tftpfilecache.h"
#include "tftptestclient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

struct Download
{
    QString id;
    std::unique_ptr<CBootLoaderClient> client;
    bool finished = false;
    bool failed = false;
    int error = 0;
};

} // namespace

class tst_BootLoaderService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void parallelDownloadsEachGetTheirImage_data();
    void parallelDownloadsEachGetTheirImage();
    void oneDeviceDiesMidTransferTheOthersFinish();
    void anAddressGivenIsNotGivenAgain();
    void ownPortsPassThePortCheck();
    void anInterfaceThatGetsItsAddressIsListenedOn();

private:
    QProcess *startSim(
        const QString &ns, const QString &ifName, const QString &log, const QStringList &args);
    QList<QJsonObject> events(const QString &log, const QString &name) const;
    QString writeImage(int size);
    bool portsClosed(QString *sockets);

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
    QString m_third;
    QTemporaryDir m_dir;
    QList<QProcess *> m_sims;
    QString m_image;
    QByteArray m_sha;
};

void tst_BootLoaderService::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    QVERIFY(QFile::exists(QStringLiteral(NEROVIA_DEVSIM_PATH)));
    QVERIFY(m_dir.isValid());
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    m_dev = m_lab->addNamespace(QStringLiteral("dev"));
    m_third = m_lab->addNamespace(QStringLiteral("third"));
    QVERIFY2(!m_host.isEmpty() && !m_dev.isEmpty() && !m_third.isEmpty(),
        qPrintable(m_lab->lastError()));
    // One link: the bench's devices and a third host beside them.
    QVERIFY(m_lab->addBridge(m_host, QStringLiteral("br0")));
    QVERIFY(m_lab->addVeth(m_host, QStringLiteral("pd"), m_dev, QStringLiteral("d0")));
    QVERIFY(m_lab->addVeth(m_host, QStringLiteral("pt"), m_third, QStringLiteral("t0")));
    for (const char *port : {"pd", "pt"})
        QVERIFY(m_lab->ip(m_host,
            {QStringLiteral("link"), QStringLiteral("set"), QLatin1String(port),
                QStringLiteral("master"), QStringLiteral("br0")}));
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("br0"), QStringLiteral("10.77.0.1/24")));
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), QStringLiteral("10.77.0.200/24")));
    QVERIFY(m_lab->addAddress(m_third, QStringLiteral("t0"), QStringLiteral("10.77.0.250/24")));
    QVERIFY(m_lab->enter(m_host));
    // Large enough that the transfers of a bench overlap, and that one can be cut short.
    m_image = writeImage(2 * 1024 * 1024);
    QVERIFY(!m_image.isEmpty());
    QFile f(m_image);
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_sha = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

void tst_BootLoaderService::cleanupTestCase()
{
    m_lab.reset();
}

void tst_BootLoaderService::cleanup()
{
    for (QProcess *sim : std::as_const(m_sims)) {
        sim->kill();
        sim->waitForFinished(5000);
    }
    m_sims.clear();
    CBootLoaderService::setTftpTimings(CTftpServer::StartTimeoutMs, CTftpTxn::RetransmitIntervalMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_lab->ip(m_host, {QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("all")});
}

QProcess *tst_BootLoaderService::startSim(
    const QString &ns, const QString &ifName, const QString &log, const QStringList &args)
{
    QFile::remove(log);
    QProcess *sim = m_lab->start(ns,
        QStringList {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"), ifName,
            QStringLiteral("--log"), log, QStringLiteral("--bootloader"),
            QStringLiteral("--flash-time"), QStringLiteral("0"), QStringLiteral("--boot-time"),
            QStringLiteral("0")}
            + args);
    if (!sim)
        return nullptr;
    m_sims.append(sim);
    if (!NeroviaTest::waitFor(
            [&] { return !events(log, QStringLiteral("ready")).isEmpty(); }, 10000))
        return nullptr;
    return sim;
}

QList<QJsonObject> tst_BootLoaderService::events(const QString &log, const QString &name) const
{
    QList<QJsonObject> result;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("event")).toString() == name)
            result.append(o);
    }
    return result;
}

QString tst_BootLoaderService::writeImage(int size)
{
    const QString path = m_dir.filePath(QStringLiteral("NVR4410B_6.0.1.4.0.bin"));
    QProcess writer;
    writer.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        {QStringLiteral("--write-image"), path, QStringLiteral("--image-version"),
            QStringLiteral("6.0.1.4.0"), QStringLiteral("--image-size"), QString::number(size)});
    if (!writer.waitForFinished(30000) || writer.exitCode() != 0)
        return QString();
    return path;
}

bool tst_BootLoaderService::portsClosed(QString *sockets)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_lab->run(m_host,
        {QStringLiteral("ss"), QStringLiteral("-H"), QStringLiteral("-u"), QStringLiteral("-a"),
            QStringLiteral("-n"), QStringLiteral("( sport = :67 or sport = :69 )")},
        sockets);
    return sockets->trimmed().isEmpty() && CBootLoaderService::serviceCount() == 0
        && CBootLoaderService::clientCount() == 0 && CBootLoaderService::reservedCount() == 0;
}

void tst_BootLoaderService::parallelDownloadsEachGetTheirImage_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("two") << 2;
    QTest::newRow("eight") << 8;
}

void tst_BootLoaderService::parallelDownloadsEachGetTheirImage()
{
    QFETCH(int, count);
    const QString log = m_dir.filePath(QStringLiteral("bench%1.jsonl").arg(count));
    QVERIFY(startSim(m_dev, QStringLiteral("d0"), log,
        {QStringLiteral("--count"), QString::number(count), QStringLiteral("--bootp-interval"),
            QStringLiteral("500")}));
    // A third host asks for the image all along.
    m_lab->enter(m_third);
    TftpTestClient stranger;
    m_lab->enter(m_host);

    std::vector<Download> downloads(static_cast<size_t>(count));
    int running = 0;
    int mostAtOnce = 0;
    int mostImagesHeld = 0;
    for (int i = 0; i < count; ++i) {
        Download &d = downloads[size_t(i)];
        d.id = QStringLiteral("NVSIM%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        d.client = std::make_unique<CBootLoaderClient>();
        connect(d.client.get(), &CBootLoaderClient::downloadStarted, this,
            [&] { mostAtOnce = qMax(mostAtOnce, ++running); });
        connect(d.client.get(), &CBootLoaderClient::downloadProgress, this,
            [&] { mostImagesHeld = qMax(mostImagesHeld, CTftpFileCache::heldCount()); });
        connect(d.client.get(), &CBootLoaderClient::downloadFinished, this, [&d, &running] {
            d.finished = true;
            --running;
        });
        connect(d.client.get(), &CBootLoaderClient::downloadFailed, this,
            [&d, &running](CBootLoaderClient::Error e) {
                d.failed = true;
                d.error = e;
                --running;
            });
        QVERIFY(d.client->startDownload(d.id, m_image, 30000));
    }
    QElapsedTimer sinceAsked;
    auto allEnded = [&] {
        if (!sinceAsked.isValid() || sinceAsked.elapsed() >= 50) {
            stranger.request(QHostAddress(QStringLiteral("10.77.0.1")),
                QStringLiteral("NVR4410B_6.0.1.4.0.bin"));
            sinceAsked.start();
        }
        return std::all_of(downloads.cbegin(), downloads.cend(),
            [](const Download &d) { return d.finished || d.failed; });
    };
    QVERIFY(NeroviaTest::waitFor(allEnded, 90000));

    QSet<QString> addresses;
    for (const Download &d : downloads) {
        QVERIFY2(d.finished,
            qPrintable(d.id + QStringLiteral(": ") + CBootLoaderClient::errorText(d.error)));
        addresses.insert(d.client->assignedAddress().toString());
    }
    QCOMPARE(addresses.size(), count);
    // Each device got the whole image, from a transfer port of its own.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return events(log, QStringLiteral("tftp_done")).size() == count; }, 10000));
    QSet<QString> devices;
    QSet<int> ports;
    for (const QJsonObject &done : events(log, QStringLiteral("tftp_done"))) {
        QCOMPARE(done.value(QStringLiteral("sha256")).toString().toLatin1(), m_sha);
        devices.insert(done.value(QStringLiteral("dev")).toString());
        ports.insert(done.value(QStringLiteral("server_port")).toInt());
    }
    QCOMPARE(devices.size(), count);
    QCOMPARE(ports.size(), count);
    QCOMPARE(events(log, QStringLiteral("bootp_reply")).size(), count);
    // One copy of the image, however many transfers ran at once.
    QCOMPARE(mostImagesHeld, 1);
    qInfo() << "transfers at once:" << mostAtOnce;
    if (count == 8)
        QVERIFY2(mostAtOnce > 1, "the transfers of a bench run side by side");
    // The stranger got errors, never a block.
    QVERIFY(stranger.count(CTftpPacket::Error) > 0);
    QCOMPARE(stranger.count(CTftpPacket::Data), 0);
    QCOMPARE(stranger.count(CTftpPacket::Oack), 0);
    for (const auto &r : std::as_const(stranger.received))
        QCOMPARE(r.packet.errorCode(), int(CTftpPacket::AccessViolation));

    for (Download &d : downloads)
        d.client.reset();
    QString sockets;
    QVERIFY2(portsClosed(&sockets), qPrintable(sockets));
    QCOMPARE(CTftpFileCache::heldCount(), 0);
}

void tst_BootLoaderService::oneDeviceDiesMidTransferTheOthersFinish()
{
    // The dying device's transfer ends after five repeats of a fifth of a second.
    CBootLoaderService::setTftpTimings(CTftpServer::StartTimeoutMs, 200);
    const QString benchLog = m_dir.filePath(QStringLiteral("three.jsonl"));
    const QString goneLog = m_dir.filePath(QStringLiteral("gone.jsonl"));
    QVERIFY(startSim(m_dev, QStringLiteral("d0"), benchLog,
        {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--bootp-interval"),
            QStringLiteral("500")}));
    QProcess *gone = startSim(m_third, QStringLiteral("t0"), goneLog,
        {QStringLiteral("--id-prefix"), QStringLiteral("GONE"), QStringLiteral("--mac"),
            QStringLiteral("02:00:00:00:0a:01"), QStringLiteral("--bootp-interval"),
            QStringLiteral("500")});
    QVERIFY(gone);

    std::vector<Download> downloads(4);
    for (int i = 0; i < 4; ++i) {
        Download &d = downloads[size_t(i)];
        d.id = i < 3 ? QStringLiteral("NVSIM%1").arg(i + 1, 4, 10, QLatin1Char('0'))
                     : QStringLiteral("GONE0001");
        d.client = std::make_unique<CBootLoaderClient>();
        connect(d.client.get(), &CBootLoaderClient::downloadFinished, this,
            [&d] { d.finished = true; });
        connect(d.client.get(), &CBootLoaderClient::downloadFailed, this,
            [&d](CBootLoaderClient::Error e) {
                d.failed = true;
                d.error = e;
            });
        QVERIFY(d.client->startDownload(d.id, m_image, 30000));
    }
    // The fourth device dies as soon as its image is on its way.
    bool killed = false;
    connect(downloads[3].client.get(), &CBootLoaderClient::downloadProgress, this,
        [&](int done, int total) {
            if (!killed && done > 0 && done < total) {
                ::kill(pid_t(gone->processId()), SIGKILL);
                killed = true;
            }
        });
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            return std::all_of(downloads.cbegin(), downloads.cend(),
                [](const Download &d) { return d.finished || d.failed; });
        },
        90000));
    QVERIFY(killed);
    QVERIFY(downloads[3].failed);
    QCOMPARE(downloads[3].error, int(CBootLoaderClient::TransferTimeout));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(downloads[size_t(i)].finished,
            qPrintable(CBootLoaderClient::errorText(downloads[size_t(i)].error)));
    QVERIFY(NeroviaTest::waitFor(
        [&] { return events(benchLog, QStringLiteral("tftp_done")).size() == 3; }, 10000));
    for (const QJsonObject &done : events(benchLog, QStringLiteral("tftp_done")))
        QCOMPARE(done.value(QStringLiteral("sha256")).toString().toLatin1(), m_sha);
    QVERIFY(events(goneLog, QStringLiteral("tftp_done")).isEmpty());
    // The address of the failed download is given back at once; the others' stay while their
    // devices write the image.
    QCOMPARE(CBootLoaderService::reservedCount(), 3);
    for (Download &d : downloads)
        d.client.reset();
    QString sockets;
    QVERIFY2(portsClosed(&sockets), qPrintable(sockets));
}

// An address that a download has given is passed over by the next one, though its device does
// not answer pings (yet).
void tst_BootLoaderService::anAddressGivenIsNotGivenAgain()
{
    const QString log = m_dir.filePath(QStringLiteral("one.jsonl"));
    QVERIFY(startSim(m_dev, QStringLiteral("d0"), log,
        {QStringLiteral("--bootp-interval"), QStringLiteral("500")}));
    const int holder = 0;
    QVERIFY(CBootLoaderService::reserveAddress(CIpAddress(QStringLiteral("10.77.0.2")), &holder));
    QVERIFY(!CBootLoaderService::reserveAddress(CIpAddress(QStringLiteral("10.77.0.2")), this));
    CBootLoaderClient client;
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QVERIFY(client.startDownload(QStringLiteral("NVSIM0001"), m_image, 30000));
    QVERIFY(finished.wait(30000));
    QCOMPARE(client.assignedAddress().toString(), QStringLiteral("10.77.0.3"));
    QVERIFY(CBootLoaderService::isAddressReserved(CIpAddress(QStringLiteral("10.77.0.3"))));
    client.stopDownload();
    QVERIFY(!CBootLoaderService::isAddressReserved(CIpAddress(QStringLiteral("10.77.0.3"))));
    CBootLoaderService::releaseAddresses(&holder);
    QCOMPARE(CBootLoaderService::reservedCount(), 0);
}

// A new download's port check, while others run: the ports the process holds itself count as
// usable, where another program holding them would not.
void tst_BootLoaderService::ownPortsPassThePortCheck()
{
    CIpInterface bridge;
    {
        const CIpMonitor monitor;
        for (const CIpInterface &intf : CIpMonitor::hostConfig().interfaces()) {
            if (intf.adapterName() == QLatin1String("br0"))
                bridge = intf;
        }
    }
    QVERIFY(!bridge.isNull());
    CBootLoaderClient running;
    QVERIFY(running.startDownload(QStringLiteral("NOBODY01"), m_image, 30000));
    QVERIFY(CBootLoaderService::holdsBootpPort(bridge));
    CBootLoaderClient next;
    const CBootLoaderClient::InterfacePorts ports = next.checkPortsOn(bridge);
    QCOMPARE(ports.bootp, CBootLoaderClient::PortFree);
    QCOMPARE(ports.tftp, CBootLoaderClient::PortFree);
    QVERIFY(ports.isUsable());
    running.stopDownload();
    QString sockets;
    QVERIFY2(portsClosed(&sockets), qPrintable(sockets));
}

// A port that gets its address while clients listen (a temporary one, for a cable straight into
// it) gets its service: a bootloader there is heard.
void tst_BootLoaderService::anInterfaceThatGetsItsAddressIsListenedOn()
{
    QVERIFY(m_lab->addVeth(m_host, QStringLiteral("h9"), m_dev, QStringLiteral("d9")));
    // The emulator plays on an addressed interface; the host's end has none yet.
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d9"), QStringLiteral("10.79.0.200/24")));
    const auto removeLink = qScopeGuard([this] {
        m_lab->ip(m_host, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("h9")});
    });
    CBootLoaderClient client;
    qRegisterMetaType<CBootLoaderDevice>();
    QSignalSpy found(&client, &CBootLoaderClient::foundDevice);
    QVERIFY(client.startSearch());
    const int before = CBootLoaderService::serviceCount();
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("h9"), QStringLiteral("10.79.0.1/24")));
    // The device on that cable asks until it is heard.
    QProcess *device
        = startSim(m_dev, QStringLiteral("d9"), m_dir.filePath(QStringLiteral("h9.jsonl")),
            {QStringLiteral("--id-prefix"), QStringLiteral("CABLE"), QStringLiteral("--mac"),
                QStringLiteral("02:00:00:00:09:01"), QStringLiteral("--bootp-interval"),
                QStringLiteral("100")});
    QVERIFY(device);
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            for (const QList<QVariant> &args : std::as_const(found)) {
                if (args.at(0).value<CBootLoaderDevice>().id() == QLatin1String("CABLE0001"))
                    return true;
            }
            return false;
        },
        15000));
    QCOMPARE(CBootLoaderService::serviceCount(), before + 1);
    client.stopSearch();
}

QTEST_GUILESS_MAIN(tst_BootLoaderService)
#include "tst_bootloaderservice.moc"
