// Another local user of the host (nobody, without groups) tries to take the image of a
// running download through the loopback interface: with a bootloader request carrying the
// device's identifier, and with read requests to 127.0.0.1:69, during a download to a device
// on the LAN and to one behind the USB relay. It gets nothing, and the device gets its image.

#include "bootloaderclient.h"
#include "bootloaderusbrelay.h"
#include "bootptestdata.h"
#include "emulatorlog.h"
#include "netnslab.h"
#include "testsupport.h"
#include "usblinksettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Both simulators are started without an identifier option, so this has to be the identifier they
// use on their own, or startDownload() would wait for a device that never asks.
const QString DeviceId = QStringLiteral("NVSIM0001");
// Serves twice: as the name of the image written to the temporary directory and as the name the
// other user's program asks for. If the two differed, its read requests would miss the image and
// prove nothing.
const QString ImageName = QStringLiteral("NVR4410B_5.3.0.1.0.bin");

} // namespace

// Both tests follow one pattern: start the simulated bootloader, start the other user's program in
// the host's namespace, run a CBootLoaderClient download in this process, then compare the digest
// the simulator logged with the image on disk and count the bytes the other program received. The
// lab, the image and the program copy are made once in initTestCase() and shared, while each test
// has a log file of its own, so events of one are not taken for the other's.
class tst_BootLoaderLocalUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void lanDownloadIgnoresLoopback();
    void usbDownloadIgnoresLoopback();

private:
    QProcess *startIntruder(const QString &ns, bool withBootp);
    int intruderTotal(QProcess *intruder, QString *output);
    QByteArray imageSha256() const;

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
    QTemporaryDir m_dir;
    QString m_image;
    QString m_intruder;
};

void tst_BootLoaderLocalUser::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty(),
        "setpriv (util-linux) is missing");
    QVERIFY(QFile::exists(QStringLiteral(NEROVIA_DEVSIM_PATH)));
    QVERIFY(m_dir.isValid());
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(m_lab->addHostAndDevice(QString(), QStringLiteral("10.77.0.64/24"),
                 QStringLiteral("10.77.0.200/24"), &m_host, &m_dev),
        qPrintable(m_lab->lastError()));
    // The clients run inside this process, so it has to be in the host's namespace before they
    // open their sockets.
    QVERIFY(m_lab->enter(m_host));

    m_image = m_dir.filePath(ImageName);
    QProcess writer;
    writer.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        {QStringLiteral("--write-image"), m_image, QStringLiteral("--image-version"),
            QStringLiteral("5.3.0.1.0"), QStringLiteral("--image-size"), QStringLiteral("200000")});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);

    // The other user runs a copy it can reach, wherever the build lives.
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // QTemporaryDir creates its directory for the owner alone. Without the read and execute bits
    // for others, uid 65534 could not reach the program inside it.
    QVERIFY(QFile::setPermissions(m_dir.path(), readable));
    m_intruder = m_dir.filePath(QStringLiteral("intruder"));
    QVERIFY(QFile::copy(QStringLiteral(LOOPBACK_INTRUDER_PATH), m_intruder));
    QVERIFY(QFile::setPermissions(m_intruder, readable));
}

void tst_BootLoaderLocalUser::cleanupTestCase()
{
    m_lab.reset();
}

// Gives the digest as lowercase hex text, the form compared with the simulator's log. If the image
// can't be opened the result is empty, which matches no logged digest.
QByteArray tst_BootLoaderLocalUser::imageSha256() const
{
    QFile f(m_image);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Returns only once the program has printed "ready", so its requests are under way before the
// caller starts a download. A null result means it did not start or stayed silent for ten seconds.
QProcess *tst_BootLoaderLocalUser::startIntruder(const QString &ns, bool withBootp)
{
    BootLoaderRequestFields fields;
    fields.deviceId = DeviceId.toLatin1();
    fields.file = "NVR4410B";
    // The first byte, 02, marks a locally administered address, so it can't coincide with a
    // vendor-assigned one.
    fields.chaddr = QByteArray::fromHex("0200c0ffee01");
    // setpriv changes the ids and then becomes the given program. It refuses to change the group
    // id without being told what to do with the supplementary groups, hence --clear-groups, which
    // also keeps root's groups from being inherited.
    QStringList args = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
        QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
        QStringLiteral("--inh-caps=-all"), m_intruder, QStringLiteral("--file"), ImageName,
        QStringLiteral("--seconds"), QStringLiteral("20")};
    if (withBootp)
        args << QStringLiteral("--bootp") << QString::fromLatin1(bootLoaderRequest(fields).toHex());
    QProcess *intruder = m_lab->start(ns, args);
    if (!intruder)
        return nullptr;
    intruder->setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    // The output is gathered over the polls because one read may end in the middle of the word, as
    // "rea" and then "dy".
    if (!NeroviaTest::waitFor(
            [&] { return (output += QString::fromLatin1(intruder->readAll())).contains("ready"); },
            10000))
        return nullptr;
    return intruder;
}

// Stops the program and adds up the third field of its data lines: "data a 512" and "data b 100"
// give 612. A line whose third field is missing or not a number adds 0. The whole output is left
// in the caller's string for the failure message.
int tst_BootLoaderLocalUser::intruderTotal(QProcess *intruder, QString *output)
{
    intruder->terminate();
    intruder->waitForFinished(5000);
    *output += QString::fromLatin1(intruder->readAll());
    // Killed before its own end it prints no total: what it counted is in its data lines.
    int total = 0;
    for (const QString &line : output->split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("data ")))
            total += line.section(QLatin1Char(' '), 2, 2).toInt();
    }
    return total;
}

void tst_BootLoaderLocalUser::lanDownloadIgnoresLoopback()
{
    const QString log = m_dir.filePath(QStringLiteral("lan.jsonl"));
    QProcess *sim = m_lab->start(m_dev,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"), QStringLiteral("d0"),
            QStringLiteral("--bootloader"), QStringLiteral("--log"), log,
            QStringLiteral("--bootp-interval"), QStringLiteral("1000"),
            QStringLiteral("--flash-time"), QStringLiteral("0"), QStringLiteral("--boot-time"),
            QStringLiteral("0")});
    QVERIFY(sim);
    QProcess *intruder = startIntruder(m_host, true);
    QVERIFY(intruder);

    CBootLoaderClient client;
    // The spies are connected before startDownload(), so that no early end of the download is
    // missed.
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(&client, &CBootLoaderClient::downloadFailed);
    // Right after one of the device's requests, the intruder's requests come first.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            return !NeroviaTest::emulatorEvents(log, QStringLiteral("bootp_request")).isEmpty();
        },
        15000));
    QVERIFY(client.startDownload(DeviceId, m_image, 20000));
    // Waits for either signal, and for longer than the 20 seconds given to startDownload(), so a
    // failed download is reported with the client's own error text below.
    QVERIFY2(NeroviaTest::waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 40000),
        "the download must end");
    QVERIFY2(failed.isEmpty(), qPrintable(CBootLoaderClient::errorText(client.lastError())));
    QCOMPARE(client.assignedAddress().toString(), QStringLiteral("10.77.0.65"));
    // The simulator is a separate process and may log its end of the transfer a little after the
    // client reports success. The wait also guarantees that first() below has an element.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return !NeroviaTest::emulatorEvents(log, QStringLiteral("tftp_done")).isEmpty(); },
        5000));
    QCOMPARE(NeroviaTest::emulatorEvents(log, QStringLiteral("tftp_done"))
                 .first()
                 .value(QStringLiteral("sha256"))
                 .toString()
                 .toLatin1(),
        imageSha256());
    QString output;
    const int stolen = intruderTotal(intruder, &output);
    QVERIFY2(stolen == 0, qPrintable(output.left(2000)));
    sim->terminate();
    sim->waitForFinished(5000);
}

void tst_BootLoaderLocalUser::usbDownloadIgnoresLoopback()
{
    const QString log = m_dir.filePath(QStringLiteral("usb.jsonl"));
    const QString socket = m_dir.filePath(QStringLiteral("usb"));
    QProcess *sim = m_lab->start(m_host,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--usb-socket"), socket,
            QStringLiteral("--bootloader"), QStringLiteral("--log"), log,
            QStringLiteral("--bootp-interval"), QStringLiteral("500"),
            QStringLiteral("--flash-time"), QStringLiteral("0"), QStringLiteral("--boot-time"),
            QStringLiteral("0")});
    QVERIFY(sim);
    // The relay connects to the simulator's socket, so the simulator must be up first.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return !NeroviaTest::emulatorEvents(log, QStringLiteral("ready")).isEmpty(); },
        10000));
    // No bootloader request is sent here, only the read requests over loopback.
    QProcess *intruder = startIntruder(m_host, false);
    QVERIFY(intruder);

    CUsbLinkSettings link;
    link.frameSocketPath = socket;
    // Declared before the client, so it is destroyed after it and the link outlives the download
    // that uses it.
    CBootLoaderUsbRelay relay(2500, 10000, link);
    relay.connectUsb();
    CBootLoaderClient client;
    QSignalSpy finished(&client, &CBootLoaderClient::downloadFinished);
    QSignalSpy failed(&client, &CBootLoaderClient::downloadFailed);
    QVERIFY(client.startDownload(DeviceId, m_image, 20000));
    QVERIFY2(NeroviaTest::waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 40000),
        "the download must end");
    QVERIFY2(failed.isEmpty(), qPrintable(CBootLoaderClient::errorText(client.lastError())));
    QCOMPARE(client.assignedAddress().toString(), QStringLiteral("10.0.0.138"));
    QVERIFY(NeroviaTest::waitFor(
        [&] { return !NeroviaTest::emulatorEvents(log, QStringLiteral("tftp_done")).isEmpty(); },
        5000));
    QCOMPARE(NeroviaTest::emulatorEvents(log, QStringLiteral("tftp_done"))
                 .first()
                 .value(QStringLiteral("sha256"))
                 .toString()
                 .toLatin1(),
        imageSha256());
    QString output;
    const int stolen = intruderTotal(intruder, &output);
    QVERIFY2(stolen == 0, qPrintable(output.left(2000)));
    sim->terminate();
    sim->waitForFinished(5000);
}

QTEST_GUILESS_MAIN(tst_BootLoaderLocalUser)
#include "tst_bootloaderlocaluser.moc"
