// A third host on the link claims the identifier of the device being upgraded, with
// bootloader requests from another hardware address: a crafted sender for the bootloader
// client, and the device emulator playing the impostor for the device's upgrade and its wait
// for the new software. Where the device's hardware address is known, nothing changes.

#include "bootloaderclient.h"
#include "bootptestdata.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "neroviadev.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <sys/socket.h>

#include <memory>

namespace {

const QString DeviceId = QStringLiteral("NVSIM0001");
const QString DeviceMac = QStringLiteral("00:1B:2C:00:00:A1");
const QString ImpostorMac = QStringLiteral("02:00:00:00:00:99");

// A bootloader's side of BOOTP on one interface: port 68, without an address.
class BootpSender : public QObject
{
public:
    QList<CBootpDatagram> replies;

    explicit BootpSender(const QByteArray &device)
    {
        m_socket.bind(QHostAddress::AnyIPv4, 68);
        ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_BINDTODEVICE,
            device.constData(), socklen_t(device.size()));
        const int one = 1;
        ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams())
                replies.append(CBootpDatagram(m_socket.receiveDatagram().data()));
        });
    }

    void send(const QByteArray &chaddr, quint32 xid = 0x12345678)
    {
        BootLoaderRequestFields fields;
        fields.deviceId = DeviceId.toLatin1();
        fields.chaddr = chaddr;
        fields.xid = xid;
        m_socket.writeDatagram(bootLoaderRequest(fields), QHostAddress::Broadcast, 67);
    }

    int repliesFor(const QByteArray &chaddr) const
    {
        int n = 0;
        for (const CBootpDatagram &r : replies)
            n += QByteArray(r.chaddr(), 6) == chaddr;
        return n;
    }

private:
    QUdpSocket m_socket;
};

QByteArray macBytes(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1().replace(':', ""));
}

} // namespace

class tst_BootLoaderImpostor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void boundDownloadTakesOnlyTheDeviceHardware();
    void boundSearchReportsOnlyTheDeviceHardware();
    void upgradeWithAnImpostorOnTheLink();
    void waitForTheDeviceIgnoresAnImpostorsBootloader();

private:
    QProcess *startSim(
        const QString &ns, const QString &ifName, const QString &log, const QStringList &args);
    QString writeImage(const QString &version, int size);

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
    QString m_third;
    QTemporaryDir m_dir;
    QList<QProcess *> m_sims;
};

void tst_BootLoaderImpostor::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    QVERIFY(QFile::exists(QStringLiteral(NEROVIA_DEVSIM_PATH)));
    QVERIFY(m_dir.isValid());
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    // One link for all three: the impostor is a neighbour of the device, not of another
    // interface of the host.
    QVERIFY2(
        m_lab->addHostDeviceAndThird(QStringLiteral("10.77.0.2/24"), &m_host, &m_dev, &m_third),
        qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->enter(m_host));
}

void tst_BootLoaderImpostor::cleanupTestCase()
{
    m_lab.reset();
}

void tst_BootLoaderImpostor::cleanup()
{
    for (QProcess *sim : std::as_const(m_sims)) {
        sim->terminate();
        sim->waitForFinished(5000);
    }
    m_sims.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QProcess *tst_BootLoaderImpostor::startSim(
    const QString &ns, const QString &ifName, const QString &log, const QStringList &args)
{
    QFile::remove(log);
    QProcess *sim = m_lab->start(ns,
        QStringList {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"), ifName,
            QStringLiteral("--log"), log}
            + args);
    if (!sim)
        return nullptr;
    m_sims.append(sim);
    if (!NeroviaTest::waitFor(
            [&] { return !NeroviaTest::emulatorEvents(log, QStringLiteral("ready")).isEmpty(); },
            10000))
        return nullptr;
    return sim;
}

QString tst_BootLoaderImpostor::writeImage(const QString &version, int size)
{
    return NeroviaTest::writeImage(m_dir.filePath(QStringLiteral("NVR4410B_%1.bin").arg(version)),
        {QStringLiteral("--image-version"), version, QStringLiteral("--image-size"),
            QString::number(size)});
}

void tst_BootLoaderImpostor::boundDownloadTakesOnlyTheDeviceHardware()
{
    m_lab->enter(m_dev);
    BootpSender device("d0");
    m_lab->enter(m_third);
    BootpSender impostor("t0");
    m_lab->enter(m_host);
    const QByteArray deviceMac = macBytes(DeviceMac);
    const QByteArray impostorMac = macBytes(ImpostorMac);

    CBootLoaderClient client;
    // Step by step: the device is answered at its next request.
    client.setRecentRequestWindow(0);
    QSignalSpy assigned(&client, &CBootLoaderClient::downloadAddressAssigned);
    client.setDeviceHardwareAddress(DeviceId, CMacAddress::fromString(DeviceMac));
    QVERIFY(client.startDownload(DeviceId, writeImage(QStringLiteral("5.3.0.1.0"), 1000), 10000));
    // The impostor asks first and again: still waiting for the device.
    impostor.send(impostorMac, 0x0badf00d);
    impostor.send(impostorMac, 0x0badf00d);
    QTest::qWait(300);
    QCOMPARE(client.state(), 4);

    device.send(deviceMac, 0x11110001);
    QVERIFY(NeroviaTest::waitFor([&] { return client.state() == 6; }, 5000));
    impostor.send(impostorMac, 0x0badf00d);
    QTest::qWait(200);
    QVERIFY(assigned.isEmpty());
    device.send(deviceMac, 0x11110001);
    QVERIFY(assigned.wait(3000));
    QVERIFY(NeroviaTest::waitFor([&] { return device.repliesFor(deviceMac) == 1; }, 3000));
    QCOMPARE(device.replies.last().xid(), quint32(0x11110001));
    QCOMPARE(impostor.repliesFor(impostorMac), 0);
    client.stopDownload();
}

void tst_BootLoaderImpostor::boundSearchReportsOnlyTheDeviceHardware()
{
    m_lab->enter(m_dev);
    BootpSender device("d0");
    m_lab->enter(m_third);
    BootpSender impostor("t0");
    m_lab->enter(m_host);

    CBootLoaderClient client;
    qRegisterMetaType<CBootLoaderDevice>();
    QSignalSpy found(&client, &CBootLoaderClient::foundDevice);
    client.setDeviceHardwareAddress(DeviceId, CMacAddress::fromString(DeviceMac));
    QVERIFY(client.startSearch());
    impostor.send(macBytes(ImpostorMac));
    device.send(macBytes(DeviceMac));
    QVERIFY(found.wait(3000));
    QTest::qWait(200);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0][0].value<CBootLoaderDevice>().macAddress().toString(),
        QStringLiteral("00-1B-2C-00-00-A1"));
    // Without a known address every claimant is heard, as before.
    client.setDeviceHardwareAddress(DeviceId, CMacAddress());
    impostor.send(macBytes(ImpostorMac));
    QVERIFY(found.wait(3000));
    QCOMPARE(found[1][0].value<CBootLoaderDevice>().macAddress().toString(),
        QStringLiteral("02-00-00-00-00-99"));
}

// The device's upgrade with another host asking as its bootloader all the time: the host
// knows the device's hardware address from INFO and serves the device only.
void tst_BootLoaderImpostor::upgradeWithAnImpostorOnTheLink()
{
    const QString image = writeImage(QStringLiteral("6.0.1.4.0"), 100000);
    QVERIFY(!image.isEmpty());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray sha
        = QCryptographicHash::hash(imageFile.readAll(), QCryptographicHash::Sha256).toHex();
    const QString devLog = m_dir.filePath(QStringLiteral("device.jsonl"));
    const QString thirdLog = m_dir.filePath(QStringLiteral("impostor.jsonl"));
    QVERIFY(startSim(m_dev, QStringLiteral("d0"), devLog,
        {QStringLiteral("--mac"), DeviceMac, QStringLiteral("--upgrade-delay"), QStringLiteral("0"),
            QStringLiteral("--bootp-interval"), QStringLiteral("500"),
            QStringLiteral("--flash-time"), QStringLiteral("0"), QStringLiteral("--boot-time"),
            QStringLiteral("0")}));
    QVERIFY(startSim(m_third, QStringLiteral("t0"), thirdLog,
        {QStringLiteral("--bootloader"), QStringLiteral("--mac"), ImpostorMac,
            QStringLiteral("--board"), QStringLiteral("OTHER1"), QStringLiteral("--bootp-interval"),
            QStringLiteral("100")}));
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            return !NeroviaTest::emulatorEvents(thirdLog, QStringLiteral("bootp_request"))
                        .isEmpty();
        },
        10000));

    CNeroviaDev dev(QStringLiteral("Sim"), DeviceId, true);
    dev.setSearchInterval(200);
    dev.setReplyTimeout(100);
    QSignalSpy infoDone(&dev, &CNeroviaDev::actionFinished);
    QVERIFY(dev.getInfo());
    QVERIFY(infoDone.wait(10000));
    QCOMPARE(CMacAddress::fromString(dev.property(QStringLiteral("_MACADDR"))).toString(),
        QStringLiteral("00-1B-2C-00-00-A1"));

    QSignalSpy finished(&dev, &CNeroviaDev::actionFinished);
    QSignalSpy failed(&dev, &CNeroviaDev::actionFailed);
    QVERIFY(dev.upgrade(image));
    QVERIFY(NeroviaTest::waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 90000));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.isEmpty() ? QString() : failed[0][2].toString()));
    const QList<QJsonObject> done
        = NeroviaTest::emulatorEvents(devLog, QStringLiteral("tftp_done"));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().value(QStringLiteral("sha256")).toString().toLatin1(), sha);
    QVERIFY(NeroviaTest::emulatorEvents(thirdLog, QStringLiteral("bootp_reply")).isEmpty());
    QVERIFY(NeroviaTest::emulatorEvents(thirdLog, QStringLiteral("tftp_start")).isEmpty());
}

// After the transfer the host waits for the device's new software. Another host asking as the
// device's bootloader meanwhile is no sign that the device went back to its bootloader.
void tst_BootLoaderImpostor::waitForTheDeviceIgnoresAnImpostorsBootloader()
{
    const QString thirdLog = m_dir.filePath(QStringLiteral("impostor2.jsonl"));
    QVERIFY(startSim(m_third, QStringLiteral("t0"), thirdLog,
        {QStringLiteral("--bootloader"), QStringLiteral("--mac"), ImpostorMac,
            QStringLiteral("--bootloader-flags"), QStringLiteral("64"),
            QStringLiteral("--bootp-interval"), QStringLiteral("100")}));
    // The device's record as the bootloader search left it, with its hardware address.
    CNeroviaDev dev(QStringLiteral("Sim"), DeviceId, false);
    dev.setSearchInterval(200);
    dev.setReplyTimeout(100);
    dev.setProperty(QStringLiteral("_MACADDR"), QStringLiteral("00-1B-2C-00-00-A1"));
    QSignalSpy finished(&dev, &CNeroviaDev::actionFinished);
    QSignalSpy failed(&dev, &CNeroviaDev::actionFailed);
    QVERIFY(dev.detect(20000));
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            return NeroviaTest::emulatorEvents(thirdLog, QStringLiteral("bootp_request")).size()
                >= 5;
        },
        10000));
    QCoreApplication::processEvents();
    QVERIFY2(finished.isEmpty(), "the impostor's bootloader is not the device");
    QVERIFY(failed.isEmpty());
    // The device comes back with its new software and is found.
    QVERIFY(startSim(m_dev, QStringLiteral("d0"), m_dir.filePath(QStringLiteral("back.jsonl")),
        {QStringLiteral("--mac"), DeviceMac}));
    QVERIFY(NeroviaTest::waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
    QVERIFY(failed.isEmpty());
    QCOMPARE(finished[0][1].toString(), QStringLiteral("operational"));
}

QTEST_GUILESS_MAIN(tst_BootLoaderImpostor)
#include "tst_bootloaderimpostor.moc"
