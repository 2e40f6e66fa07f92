// Several bootloader downloads at once on one host interface, sharing its bootloader service:
// emulated benches of two and eight bootloaders (nerovia-devsim --count N), each device with its
// image and an address of its own, one device that dies mid-transfer while the others finish,
// a stranger on the link asking for the image meanwhile (our own test client and tftp-hpa),
// everything given back when a download ends, and the record of given addresses shared with the
// user's other processes.

#include "addressclaim.h"
#include "bootloaderclient.h"
#include "bootloaderservice.h"
#include "ipmonitor.h"
#include "netnslab.h"
#include "testsupport.h"
#include "tftpfilecache.h"
#include "tftptestclient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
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
#include <tuple>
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
    void anAddressOfAnotherProcessIsNotGiven();
    void aForeignTftpClientIsRefusedDuringATransfer();
    void aDownloadThatEndsGivesEverythingBack_data();
    void aDownloadThatEndsGivesEverythingBack();
    void anInterfaceThatVanishesEndsOnlyItsDownload();

private:
    QProcess *startSim(
        const QString &ns, const QString &ifName, const QString &log, const QStringList &args);
    QList<QJsonObject> events(const QString &log, const QString &name) const;
    QString writeImage(int size);
    bool portsClosed(QString *sockets);
    static int lockRecord(const QString &record);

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
    // One link: the bench's devices and a third host beside them.
    QVERIFY2(
        m_lab->addHostDeviceAndThird(QStringLiteral("10.77.0.200/24"), &m_host, &m_dev, &m_third),
        qPrintable(m_lab->lastError()));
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
    // The addresses the emulated bootloaders took stay on their interfaces and would answer the
    // next test's probe.
    for (const auto &[ns, ifName, own] :
        {std::tuple {m_dev, QStringLiteral("d0"), QStringLiteral("10.77.0.200/24")},
            std::tuple {m_third, QStringLiteral("t0"), QStringLiteral("10.77.0.250/24")}}) {
        m_lab->ip(
            ns, {QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"), ifName});
        m_lab->addAddress(ns, ifName, own);
    }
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
    // Every UDP socket of the namespace with its process: the bootloader ports and any transfer
    // port of this process.
    QString all;
    if (!m_lab->run(m_host,
            {QStringLiteral("ss"), QStringLiteral("-H"), QStringLiteral("-u"), QStringLiteral("-a"),
                QStringLiteral("-n"), QStringLiteral("-p")},
            &all))
        return false;
    const QString ours = QStringLiteral("pid=%1,").arg(QCoreApplication::applicationPid());
    sockets->clear();
    for (const QString &line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(ours) || line.contains(QLatin1String(":67 "))
            || line.contains(QLatin1String(":69 ")))
            *sockets += line + QLatin1Char('\n');
    }
    return sockets->isEmpty() && CBootLoaderService::serviceCount() == 0
        && CBootLoaderService::clientCount() == 0 && CBootLoaderService::reservedCount() == 0;
}

// flock(1) tries the record as another process of ours would: 0 when it could take it, 75 when
// somebody holds it.
int tst_BootLoaderService::lockRecord(const QString &record)
{
    return QProcess::execute(QStringLiteral("flock"),
        {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("75"), record,
            QStringLiteral("true")});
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

// Another process of the user (a second console run on the same bench, played by flock(1)) holds
// an address: this process's probe passes it over as well, and what this process gives is held
// against the others until the download ends.
void tst_BootLoaderService::anAddressOfAnotherProcessIsNotGiven()
{
    const QString log = m_dir.filePath(QStringLiteral("other.jsonl"));
    QVERIFY(startSim(m_dev, QStringLiteral("d0"), log,
        {QStringLiteral("--bootp-interval"), QStringLiteral("500")}));
    const QString taken
        = CAddressClaim::recordPath(CIpAddress(QStringLiteral("10.77.0.2")).ip4Addr());
    const QString given
        = CAddressClaim::recordPath(CIpAddress(QStringLiteral("10.77.0.3")).ip4Addr());
    QVERIFY(!taken.isEmpty() && !given.isEmpty());
    QProcess other;
    // The shell becomes sleep(1) with the locked file still open: killing it ends the lock.
    other.start(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\" && flock 9 && exec sleep 120"),
            taken});
    const auto endOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(5000);
    });
    QVERIFY(other.waitForStarted(5000));
    QVERIFY(NeroviaTest::waitFor([&] { return lockRecord(taken) == 75; }, 10000));

    CBootLoaderClient client;
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QVERIFY(client.startDownload(QStringLiteral("NVSIM0001"), m_image, 30000));
    QVERIFY(finished.wait(30000));
    QCOMPARE(client.assignedAddress().toString(), QStringLiteral("10.77.0.3"));
    QCOMPARE(lockRecord(given), 75);
    client.stopDownload();
    // Nothing of the claim is left behind.
    QVERIFY(!QFileInfo::exists(given));
    QCOMPARE(lockRecord(given), 0);
    QCOMPARE(CBootLoaderService::reservedCount(), 0);
}

// tftp-hpa on a third host asks for the image while a device's transfer runs: it gets ERROR 2 and
// nothing of the image, and the device's transfer goes on to the end. The device is held still
// meanwhile (SIGSTOP, well within the transfer's retransmission time), so that the request
// surely falls inside the transfer.
void tst_BootLoaderService::aForeignTftpClientIsRefusedDuringATransfer()
{
    const QString log = m_dir.filePath(QStringLiteral("foreign.jsonl"));
    QProcess *device = startSim(m_dev, QStringLiteral("d0"), log,
        {QStringLiteral("--bootp-interval"), QStringLiteral("100")});
    QVERIFY(device);
    const QString stolen = m_dir.filePath(QStringLiteral("stolen.bin"));
    CBootLoaderClient client;
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(&client, &CBootLoaderClient::downloadFailed);
    QProcess *foreign = nullptr;
    connect(&client, &CBootLoaderClient::downloadProgress, this, [&](int done, int total) {
        if (foreign || done == 0 || done >= total)
            return;
        ::kill(pid_t(device->processId()), SIGSTOP);
        foreign = m_lab->start(m_third,
            {QStringLiteral("tftp"), QStringLiteral("-v"), QStringLiteral("-m"),
                QStringLiteral("octet"), QStringLiteral("10.77.0.1"), QStringLiteral("-c"),
                QStringLiteral("get"), QStringLiteral("NVR4410B_6.0.1.4.0.bin"), stolen});
    });
    QVERIFY(client.startDownload(QStringLiteral("NVSIM0001"), m_image, 30000));
    QVERIFY(NeroviaTest::waitFor([&] { return foreign != nullptr; }, 30000));
    const bool answered
        = NeroviaTest::waitFor([&] { return foreign->state() == QProcess::NotRunning; }, 10000);
    const bool midTransfer = client.state() == 7 && finished.isEmpty() && failed.isEmpty();
    ::kill(pid_t(device->processId()), SIGCONT);
    const QString output = QString::fromLocal8Bit(foreign->readAll());
    QVERIFY2(answered, qPrintable(output));
    QVERIFY(midTransfer);
    QVERIFY2(output.contains(QLatin1String("Error code 2")), qPrintable(output));
    QVERIFY(QFileInfo(stolen).size() == 0);
    QVERIFY(NeroviaTest::waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 60000));
    QVERIFY2(failed.isEmpty(),
        qPrintable(CBootLoaderClient::errorText(failed.value(0).value(0).toInt())));
    QVERIFY(NeroviaTest::waitFor(
        [&] { return events(log, QStringLiteral("tftp_done")).size() == 1; }, 10000));
    QCOMPARE(events(log, QStringLiteral("tftp_done"))
                 .at(0)
                 .value(QStringLiteral("sha256"))
                 .toString()
                 .toLatin1(),
        m_sha);
    client.stopDownload();
    QString sockets;
    QVERIFY2(portsClosed(&sockets), qPrintable(sockets));
}

void tst_BootLoaderService::aDownloadThatEndsGivesEverythingBack_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("finished") << QStringLiteral("finished");
    QTest::newRow("failed") << QStringLiteral("failed");
    QTest::newRow("cancelled") << QStringLiteral("cancelled");
}

// However a download ends, its address goes back (to this process and to the user's others), it
// no longer listens, and the last one gone closes every port: the ss of the namespace lists no
// socket of this process. A finished download keeps its address while its device writes the
// image, until the download is stopped.
void tst_BootLoaderService::aDownloadThatEndsGivesEverythingBack()
{
    QFETCH(QString, end);
    CBootLoaderService::setTftpTimings(CTftpServer::StartTimeoutMs, 200);
    const QString log = m_dir.filePath(QStringLiteral("end-%1.jsonl").arg(end));
    QProcess *device = startSim(m_dev, QStringLiteral("d0"), log,
        {QStringLiteral("--bootp-interval"), QStringLiteral("100")});
    QVERIFY(device);
    CBootLoaderClient client;
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(&client, &CBootLoaderClient::downloadFailed);
    QString record;
    bool heldMidTransfer = false;
    bool ended = false;
    connect(&client, &CBootLoaderClient::downloadProgress, this, [&](int done, int total) {
        if (ended || done == 0 || done >= total)
            return;
        ended = true;
        record = CAddressClaim::recordPath(client.assignedAddress().ip4Addr());
        heldMidTransfer = lockRecord(record) == 75 && CBootLoaderService::clientCount() == 0
            && CBootLoaderService::reservedCount() == 1;
        if (end == QLatin1String("failed"))
            ::kill(pid_t(device->processId()), SIGKILL);
        else if (end == QLatin1String("cancelled"))
            client.stopDownload();
    });
    QVERIFY(client.startDownload(QStringLiteral("NVSIM0001"), m_image, 30000));
    QVERIFY(NeroviaTest::waitFor(
        [&] { return ended && (client.state() == 0 || !finished.isEmpty() || !failed.isEmpty()); },
        60000));
    QVERIFY(heldMidTransfer);
    if (end == QLatin1String("finished")) {
        QVERIFY(!finished.isEmpty() || finished.wait(30000));
        QCOMPARE(lockRecord(record), 75);
        QCOMPARE(CBootLoaderService::reservedCount(), 1);
        client.stopDownload();
    } else if (end == QLatin1String("failed")) {
        QVERIFY(!failed.isEmpty() || failed.wait(30000));
        QCOMPARE(failed.at(0).at(0).toInt(), int(CBootLoaderClient::TransferTimeout));
    } else {
        QVERIFY(finished.isEmpty() && failed.isEmpty());
    }
    QCOMPARE(client.state(), 0);
    QCOMPARE(lockRecord(record), 0);
    QString sockets;
    QVERIFY2(
        NeroviaTest::waitFor([&] { return portsClosed(&sockets); }, 10000), qPrintable(sockets));
}

// The port of one device goes away mid-transfer (its cable's interface removed): that download
// fails, the one on the other port finishes with its image intact, and nothing is left open.
void tst_BootLoaderService::anInterfaceThatVanishesEndsOnlyItsDownload()
{
    CBootLoaderService::setTftpTimings(CTftpServer::StartTimeoutMs, 200);
    QVERIFY(m_lab->addVeth(m_host, QStringLiteral("h8"), m_dev, QStringLiteral("d8")));
    const auto removeLink = qScopeGuard([this] {
        m_lab->ip(m_host, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("h8")});
    });
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("h8"), QStringLiteral("10.78.0.1/24")));
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d8"), QStringLiteral("10.78.0.200/24")));
    const QString benchLog = m_dir.filePath(QStringLiteral("stays.jsonl"));
    const QString goneLog = m_dir.filePath(QStringLiteral("vanishes.jsonl"));
    QVERIFY(startSim(m_dev, QStringLiteral("d0"), benchLog,
        {QStringLiteral("--bootp-interval"), QStringLiteral("100")}));
    QVERIFY(startSim(m_dev, QStringLiteral("d8"), goneLog,
        {QStringLiteral("--id-prefix"), QStringLiteral("CABLE"), QStringLiteral("--mac"),
            QStringLiteral("02:00:00:00:08:01"), QStringLiteral("--bootp-interval"),
            QStringLiteral("100")}));

    CBootLoaderClient stays;
    CBootLoaderClient vanishes;
    QSignalSpy staysFinished(&stays, &CBootLoaderClient::downloadFinished);
    QSignalSpy staysFailed(&stays, &CBootLoaderClient::downloadFailed);
    QSignalSpy vanishesFinished(&vanishes, &CBootLoaderClient::downloadFinished);
    QSignalSpy vanishesFailed(&vanishes, &CBootLoaderClient::downloadFailed);
    bool removed = false;
    connect(&vanishes, &CBootLoaderClient::downloadProgress, this, [&](int done, int total) {
        if (removed || done == 0 || done >= total)
            return;
        removed = m_lab->ip(
            m_host, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("h8")});
    });
    QVERIFY(stays.startDownload(QStringLiteral("NVSIM0001"), m_image, 30000));
    QVERIFY(vanishes.startDownload(QStringLiteral("CABLE0001"), m_image, 30000));
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            return (!staysFinished.isEmpty() || !staysFailed.isEmpty())
                && (!vanishesFinished.isEmpty() || !vanishesFailed.isEmpty());
        },
        60000));
    QVERIFY(removed);
    QVERIFY(vanishesFinished.isEmpty());
    QCOMPARE(vanishesFailed.size(), 1);
    qInfo() << "the vanished port's download:"
            << CBootLoaderClient::errorText(vanishesFailed.at(0).at(0).toInt());
    QVERIFY2(staysFailed.isEmpty(),
        qPrintable(CBootLoaderClient::errorText(staysFailed.value(0).value(0).toInt())));
    QVERIFY(NeroviaTest::waitFor(
        [&] { return events(benchLog, QStringLiteral("tftp_done")).size() == 1; }, 10000));
    QCOMPARE(events(benchLog, QStringLiteral("tftp_done"))
                 .at(0)
                 .value(QStringLiteral("sha256"))
                 .toString()
                 .toLatin1(),
        m_sha);
    stays.stopDownload();
    vanishes.stopDownload();
    QString sockets;
    QVERIFY2(
        NeroviaTest::waitFor([&] { return portsClosed(&sockets); }, 10000), qPrintable(sockets));
}

QTEST_GUILESS_MAIN(tst_BootLoaderService)
#include "tst_bootloaderservice.moc"
