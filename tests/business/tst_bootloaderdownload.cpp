// The whole bootloader download against the device emulator (nerovia-devsim) running its
// bootloader in a network namespace: search, free address, BOOTP reply, TFTP transfer, and
// the emulator's own record of what it received.

#include "bootloaderclient.h"
#include "emulatorlog.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Downloads a generated firmware image to the emulator and compares what the client reports with
// what the emulator logs. initTestCase() must have built the network and entered the host side
// before the test runs, since the client and the emulator reach each other only there. The
// generated image, its SHA-256 and the emulator's JSON log meet in m_dir. Client signals are
// awaited first; then events() rereads the log to confirm the same transfer from the receiving
// end.
class tst_BootLoaderDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void searchThenDownloadToEmulator();

private:
    QList<QJsonObject> events(const QString &name) const;

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
    QTemporaryDir m_dir;
};

void tst_BootLoaderDownload::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    // QSignalSpy keeps the signal's argument as a QVariant, and found[0][0] is later converted
    // back to this type.
    qRegisterMetaType<CBootLoaderDevice>();
    QVERIFY(QFile::exists(QStringLiteral(NEROVIA_DEVSIM_PATH)));
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    // The emulator's operational side joins its multicast groups on an addressed interface;
    // its address is out of the way of the free-address walk from .64 upwards.
    QVERIFY2(m_lab->addHostAndDevice(QString(), QStringLiteral("10.77.0.64/24"),
                 QStringLiteral("10.77.0.200/24"), &m_host, &m_dev),
        qPrintable(m_lab->lastError()));
    // A socket belongs to the namespace its thread is in when the socket is created, so this has
    // to come before the client starts searching.
    QVERIFY(m_lab->enter(m_host));
    QVERIFY(m_dir.isValid());
}

void tst_BootLoaderDownload::cleanupTestCase()
{
    m_lab.reset();
}

QList<QJsonObject> tst_BootLoaderDownload::events(const QString &name) const
{
    return NeroviaTest::emulatorEvents(m_dir.filePath(QStringLiteral("devsim.jsonl")), name);
}

void tst_BootLoaderDownload::searchThenDownloadToEmulator()
{
    const QString image = m_dir.filePath(QStringLiteral("NVR4410B_5.3.0.1.0.bin"));
    QProcess writer;
    writer.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        {QStringLiteral("--write-image"), image, QStringLiteral("--image-version"),
            QStringLiteral("5.3.0.1.0"), QStringLiteral("--image-size"), QStringLiteral("300000")});
    QVERIFY(writer.waitForFinished(30000));
    QVERIFY2(writer.exitCode() == 0, writer.readAllStandardError().constData());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray sha256
        = QCryptographicHash::hash(imageFile.readAll(), QCryptographicHash::Sha256).toHex();

    QProcess *sim = m_lab->start(m_dev,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"), QStringLiteral("d0"),
            QStringLiteral("--bootloader"), QStringLiteral("--log"),
            m_dir.filePath(QStringLiteral("devsim.jsonl")), QStringLiteral("--bootp-interval"),
            QStringLiteral("500"), QStringLiteral("--flash-time"), QStringLiteral("200"),
            QStringLiteral("--boot-time"), QStringLiteral("200")});
    QVERIFY(sim);

    CBootLoaderClient client;
    // The spies are attached before the call that triggers their signals, so an early signal is
    // still recorded.
    QSignalSpy found(&client, &CBootLoaderClient::foundDevice);
    QVERIFY(client.startSearch());
    QVERIFY2(found.wait(15000), "the emulated bootloader must be heard in search mode");
    const CBootLoaderDevice device = found[0][0].value<CBootLoaderDevice>();
    QVERIFY(!device.id().isEmpty());
    QCOMPARE(device.boardName(), QStringLiteral("NVR4410B"));
    QCOMPARE(device.bootLoaderVersionText(), QStringLiteral("1.4.2"));

    QSignalSpy assigned(&client, &CBootLoaderClient::downloadAddressAssigned);
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(&client, &CBootLoaderClient::downloadFailed);
    QVERIFY(client.startDownload(device.id(), image, 20000));
    // Only the finished signal ends this wait; a failure is noticed through the other spy once the
    // wait is over.
    QVERIFY2(finished.wait(40000), failed.isEmpty() ? "no end" : "download failed");
    QCOMPARE(assigned.size(), 1);
    QVERIFY(failed.isEmpty());
    // The walk starts at .64, which the host itself holds, so .65 is the first free address.
    QCOMPARE(client.assignedAddress().toString(), QStringLiteral("10.77.0.65"));

    // The log is written by another process and may lag behind the client's signal, hence the
    // polling.
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("tftp_done")).isEmpty(), 5000);
    const QJsonObject done = events(QStringLiteral("tftp_done")).first();
    QCOMPARE(done.value(QStringLiteral("sha256")).toString().toLatin1(), sha256);
    QCOMPARE(qint64(done.value(QStringLiteral("bytes")).toInt()), imageFile.size());
    // TFTP's default block is 512 bytes, so 1024 shows that the larger size was in use.
    QCOMPARE(done.value(QStringLiteral("blksize")).toInt(), 1024);
    // Read without polling, relying on the BOOTP reply being logged before the TFTP transfer it
    // leads to.
    const QJsonObject reply = events(QStringLiteral("bootp_reply")).first();
    QCOMPARE(reply.value(QStringLiteral("yiaddr")).toString(), QStringLiteral("10.77.0.65"));
    QCOMPARE(reply.value(QStringLiteral("siaddr")).toString(), QStringLiteral("10.77.0.64"));
    // The reply carries the bare file name, although startDownload() was given the full path.
    QCOMPARE(
        reply.value(QStringLiteral("file")).toString(), QStringLiteral("NVR4410B_5.3.0.1.0.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!events(QStringLiteral("image")).isEmpty(), 5000);
    QVERIFY(events(QStringLiteral("image")).first().value(QStringLiteral("ok")).toBool());
    sim->terminate();
    sim->waitForFinished(5000);
}

QTEST_GUILESS_MAIN(tst_BootLoaderDownload)
#include "tst_bootloaderdownload.moc"
