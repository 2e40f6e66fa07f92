/*
 * Runs an emulated device as a separate process in its own network namespace and drives it with
 * the host's MDAP and bootloader clients from a second namespace. init() builds a fresh lab,
 * directory and log path for each test; a test that needs a device then calls startSim() with its
 * own switches before it sends anything. Results are checked from two sides: the clients' signals,
 * caught by QSignalSpy, and the events the emulator writes to its log, read through events().
 * Expected values such as the device id or the build are what the emulator reports when no switch
 * overrides them.
 */
#include "bootloaderclient.h"
#include "bootloaderdevice.h"
#include "bootloaderimage.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "macaddress.h"
#include "mdapclient.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The emulator against the host's own protocol classes: what the wizard will do with a real
// device, it can do with an emulated one.
class tst_DevSimHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // QtTest calls init() and cleanup() around each test function and also around each data row,
    // so every row of clientRecoversFromFaults() starts with a new emulator and an empty log.
    void init();
    void cleanup();

    void clientFindsAndReadsDevice();
    void clientWithPassword();
    void imageWriterMakesImagesTheHostAccepts();
    void bootLoaderIsRecognised();
    void completeUpgrade();
    void clientRecoversFromFaults_data();
    void clientRecoversFromFaults();

private:
    bool startSim(const QStringList &args);
    QList<QJsonObject> events(const QString &name) const;
    QString writeImage(const QString &version, const QString &variant);

    // Both are rebuilt by init(); hostNs, devNs and logPath are valid only as long as these two
    // objects live.
    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    std::unique_ptr<QTemporaryDir> dir;
    QString hostNs;
    QString devNs;
    QString logPath;
};

void tst_DevSimHost::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the custom types must be known to the
    // meta-type system before the first spy is set up; the value<T>() calls in the tests rely on
    // it.
    qRegisterMetaType<CMdapReply>();
    qRegisterMetaType<CIpInterface>();
    qRegisterMetaType<CBootLoaderDevice>();
    qRegisterMetaType<CMdapClient::Error>();
    qRegisterMetaType<CMdapClient::Warning>();
    qRegisterMetaType<CBootLoaderClient::Error>();
}

void tst_DevSimHost::init()
{
    // Creating network namespaces needs root privileges, so this comes before the lab is built.
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    dir = std::make_unique<QTemporaryDir>();
    // The host gets the first address of the subnet and the device the second. completeUpgrade()
    // depends on this: it expects the next free address to be the third.
    QVERIFY2(lab->addHostAndDevice(QString(), QStringLiteral("10.78.0.1/24"),
                 QStringLiteral("10.78.0.2/24"), &hostNs, &devNs),
        qPrintable(lab->lastError()));
    // A socket belongs to the namespace in which it was created. The test process therefore moves
    // to the host's side before any test constructs a client.
    QVERIFY(lab->enter(hostNs));
    logPath = dir->filePath(QStringLiteral("events.jsonl"));
}

void tst_DevSimHost::cleanup()
{
    // Deletes at once what was handed to deleteLater() during the test, while the lab still
    // exists, instead of leaving it to a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The lab goes before the directory, because the log and the files given to the emulator lie
    // in that directory.
    lab.reset();
    dir.reset();
}

// Starts the emulator in the device's namespace and returns true once it has logged "ready" and is
// still running. Tests must wait for this, as a request sent earlier could go unanswered and
// change the warnings or time-outs they count.
bool tst_DevSimHost::startSim(const QStringList &args)
{
    QProcess *sim = lab->start(devNs,
        QStringList {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
            QStringLiteral("d0"), QStringLiteral("--log"), logPath}
            + args);
    // An emulator that exits early, for example over a bad switch, ends the wait at once instead
    // of using up the 10 s. The state is then checked again, so both an early exit and an exit
    // right after "ready" give false.
    return NeroviaTest::waitFor(
               [&] {
                   return sim->state() == QProcess::NotRunning
                       || !events(QStringLiteral("ready")).isEmpty();
               },
               10000)
        && sim->state() == QProcess::Running;
}

// Goes back to the log file on each call and keeps nothing, so it can be polled from waitFor()
// while the emulator is still writing.
QList<QJsonObject> tst_DevSimHost::events(const QString &name) const
{
    return NeroviaTest::emulatorEvents(logPath, name);
}

// Returns the path of the image, which callers check for being empty before they use it. The file
// name holds only the version, for example nv-5.4.0.1.3.bin, so two images of one version but
// different variants in the same test would share a file.
QString tst_DevSimHost::writeImage(const QString &version, const QString &variant)
{
    return NeroviaTest::writeImage(dir->filePath(QStringLiteral("nv-%1.bin").arg(version)),
        {QStringLiteral("--image-board"), QStringLiteral("NVR4410B"),
            QStringLiteral("--image-version"), version, QStringLiteral("--image-variant"), variant,
            QStringLiteral("--image-config-version"), QStringLiteral("1.2.3"),
            QStringLiteral("--image-size"), QStringLiteral("30000")});
}

void tst_DevSimHost::clientFindsAndReadsDevice()
{
    // Numbered lines make lost, repeated or swapped parts visible, which a file of equal bytes
    // would not. The loop stops at the first size of 3000 or more: ten lines of 12 bytes, ninety
    // of 13 and 123 of 14 give 3012 bytes, too much for one Ethernet frame.
    QByteArray big;
    for (int i = 0; big.size() < 3000; ++i)
        big += "option" + QByteArray::number(i) + "=on\r\n";
    QFile f(dir->filePath(QStringLiteral("big.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    QVERIFY(startSim({QStringLiteral("--file"), QStringLiteral("big.ini=") + f.fileName()}));

    CMdapClient search(11);
    QSignalSpy found(&search, &CMdapClient::deviceFound);
    QVERIFY(search.sendRequest(CMdapRequest(CMdapHeader::AntSearch, 11)));
    QVERIFY(found.wait(5000));
    const CMdapReply reply = found.first().at(0).value<CMdapReply>();
    QCOMPARE(reply.antId(), QStringLiteral("NVSIM0001"));
    QCOMPARE(reply.header(QStringLiteral("MDAP-VERSION")), QStringLiteral("1.2"));
    QCOMPARE(reply.header(QStringLiteral("TP-VERSION")), QStringLiteral("1.2.4"));

    CMdapClient client(12);
    QSignalSpy finished(&client, &CMdapClient::requestFinished);
    QSignalSpy failed(&client, &CMdapClient::requestFailed);
    // Sends one request and waits for either outcome. The spies are cleared first, so
    // finished.first() afterwards belongs to this request. The request is taken by value, so
    // setting the target does not alter the caller's object, which the download below uses twice.
    auto run = [&](CMdapRequest r) {
        finished.clear();
        failed.clear();
        r.setToAnt(QStringLiteral("NVSIM0001"));
        return client.sendRequest(r)
            && NeroviaTest::waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000)
            && failed.isEmpty();
    };

    QVERIFY(run(CMdapRequest(CMdapHeader::Info, 12)));
    QVERIFY(finished.first().at(2).toString().contains(QStringLiteral("_BUILD:5.2.0.8.1")));

    CMdapRequest download(CMdapHeader::DownloadFile, 12);
    download.setFileName(QStringLiteral("big.ini"));
    QVERIFY(run(download));
    QCOMPARE(finished.first().at(2).toString().toLatin1(), big);

    // The same file again, now Base64-encoded on the way; this time the byte array argument of the
    // signal is compared, not the text argument.
    download.setEncBase64(true);
    QVERIFY(run(download));
    QCOMPARE(finished.first().at(3).toByteArray(), big);

    CMdapRequest upload(CMdapHeader::UploadFile, 12);
    const QString text(3000, QLatin1Char('u'));
    upload.setUploadContent(QStringLiteral("user.ini"), text);
    QVERIFY(run(upload));
    // The client's success signal alone would not prove what arrived, so the content is checked by
    // the hash the emulator logged. The whole upload must show up as one event.
    const QList<QJsonObject> up = events(QStringLiteral("upload"));
    QCOMPARE(up.size(), 1);
    QCOMPARE(up.first().value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(
            QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex()));

    CMdapRequest cli(CMdapHeader::ExecCli, 12);
    cli.setCliCommand(QStringLiteral("config list templates=yes"));
    QVERIFY(run(cli));
    QVERIFY(finished.first().at(2).toString().contains(QStringLiteral("std.tpl")));
}

void tst_DevSimHost::clientWithPassword()
{
    QVERIFY(startSim({QStringLiteral("--user"), QStringLiteral("admin"),
        QStringLiteral("--password"), QStringLiteral("pw1")}));
    CMdapClient client(12);
    QSignalSpy finished(&client, &CMdapClient::requestFinished);
    QSignalSpy failed(&client, &CMdapClient::requestFailed);
    CMdapRequest info(CMdapHeader::Info, 12);
    info.setToAnt(QStringLiteral("NVSIM0001"));
    // The first attempt carries no credentials and has to fail with the specific authentication
    // error, not with a time-out. The same client and request object must then succeed once the
    // credentials are set.
    QVERIFY(client.sendRequest(info));
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().at(0).value<CMdapClient::Error>(), CMdapClient::AuthenticationFailed);
    info.setCredentials(QStringLiteral("admin"), QStringLiteral("pw1"));
    QVERIFY(client.sendRequest(info));
    QVERIFY(finished.wait(10000));
}

void tst_DevSimHost::imageWriterMakesImagesTheHostAccepts()
{
    const QString path = writeImage(QStringLiteral("5.3.0.9.2"), QStringLiteral("BB"));
    QVERIFY(!path.isEmpty());
    CBootLoaderImage image(path);
    QVERIFY2(image.open(QIODevice::ReadOnly), qPrintable(image.errorText()));
    QCOMPARE(image.boardName(), QStringLiteral("NVR4410B"));
    QCOMPARE(image.version(), QStringLiteral("5.3.0.9.2"));
    QCOMPARE(image.buildVariant(), QStringLiteral("BB"));
    QCOMPARE(image.configVersion(), QStringLiteral("1.2.3"));
    QString remark;
    // The device side of this check is an older version with another variant, AA against BB. The
    // image must be accepted on the same board, and without a remark.
    QVERIFY(image.checkCompatible(
        QStringLiteral("NVR4410B"), QStringLiteral("5.2.0.8.1"), QStringLiteral("AA"), remark));
    QVERIFY(remark.isEmpty());
}

void tst_DevSimHost::bootLoaderIsRecognised()
{
    // With an announcement every 500 ms, the 10 s wait below leaves room for about twenty of them.
    QVERIFY(startSim({QStringLiteral("--bootloader"), QStringLiteral("--bootloader-flags"),
        QStringLiteral("0x24"), QStringLiteral("--bootp-interval"), QStringLiteral("500")}));
    CBootLoaderClient client;
    QSignalSpy found(&client, &CBootLoaderClient::foundDevice);
    QVERIFY(client.startSearch());
    QVERIFY(found.wait(10000));
    const CBootLoaderDevice dev = found.first().at(0).value<CBootLoaderDevice>();
    QCOMPARE(dev.id(), QStringLiteral("NVSIM0001"));
    QCOMPARE(dev.boardName(), QStringLiteral("NVR4410B"));
    QCOMPARE(int(dev.flags()), 0x24);
    QCOMPARE(dev.bootLoaderVersionText(), QStringLiteral("1.4.2"));
    // Lower-cased so that the check does not depend on how the host class writes the hexadecimal
    // text.
    QCOMPARE(dev.seaVersionText().toLower(), QStringLiteral("0x123"));
    QCOMPARE(dev.build(), QStringLiteral("5.2.0.8.1"));
    QCOMPARE(int(dev.marker()), 255);
    client.stopSearch();
}

void tst_DevSimHost::completeUpgrade()
{
    // The version differs from the 5.2.0.8.1 the emulator reports by default, so the info check at
    // the end can pass only if the device took over this image.
    const QString image = writeImage(QStringLiteral("5.4.0.1.3"), QStringLiteral("CC"));
    QVERIFY(!image.isEmpty());
    // The bootloader asks only after the host gave up on the command, and asks again every
    // 200 ms (longer than the host's search for a free address) instead of the device's 2 s.
    QVERIFY(startSim({QStringLiteral("--upgrade-delay"), QStringLiteral("1000"),
        QStringLiteral("--bootp-interval"), QStringLiteral("200"), QStringLiteral("--flash-time"),
        QStringLiteral("0"), QStringLiteral("--boot-time"), QStringLiteral("0")}));

    // "software upgrade" gets no answer: the request runs out of retries, seventeen short
    // time-outs here (tst_mdaprequest checks the real ones).
    CMdapClient client(12);
    // Seventeen time-outs of 50 ms are 850 ms, which stays below the upgrade delay of 1000 ms. At
    // 60 ms they would take 1020 ms, and the bootloader could start before the client has given
    // up.
    client.setReplyTimeout(50);
    QSignalSpy finished(&client, &CMdapClient::requestFinished);
    QSignalSpy failed(&client, &CMdapClient::requestFailed);
    CMdapRequest cli(CMdapHeader::ExecCli, 12);
    cli.setToAnt(QStringLiteral("NVSIM0001"));
    cli.setCliCommand(QStringLiteral("software upgrade"));
    QVERIFY(client.sendRequest(cli));
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().at(0).value<CMdapClient::Error>(), CMdapClient::RetriesExhausted);
    QVERIFY(finished.isEmpty());

    // The host's bootloader client finds it, gives it an address and serves the image.
    CBootLoaderClient bl;
    QSignalSpy assigned(&bl, &CBootLoaderClient::downloadAddressAssigned);
    QSignalSpy done(&bl, &CBootLoaderClient::downloadFinished);
    QSignalSpy dlFailed(&bl, &CBootLoaderClient::downloadFailed);
    QVERIFY(bl.startDownload(QStringLiteral("NVSIM0001"), image, 20000));
    QVERIFY2(NeroviaTest::waitFor([&] { return !done.isEmpty() || !dlFailed.isEmpty(); }, 60000),
        "download did not end");
    // value(0) instead of first(): after a successful download the list is empty, and the message
    // may be built even then. value() yields a default in that case, while first() must not be
    // called on an empty list.
    QVERIFY2(dlFailed.isEmpty(),
        qPrintable(CBootLoaderClient::errorText(dlFailed.value(0).value(0).toInt())));
    // The bootloader may ask several times, but just one address may be assigned; the single
    // bootp_reply event below checks the same from the device's side.
    QCOMPARE(assigned.size(), 1);

    // The host is done with the last acknowledgement; the emulator logs the transfer after it
    // sent that.
    QVERIFY(
        NeroviaTest::waitFor([&] { return !events(QStringLiteral("tftp_done")).isEmpty(); }, 5000));
    const QList<QJsonObject> tftp = events(QStringLiteral("tftp_done"));
    QCOMPARE(tftp.size(), 1);
    // TFTP uses 512-byte blocks unless an option is negotiated, so 1024 together with the option
    // acknowledgement shows that the negotiation took place.
    QCOMPARE(tftp.first().value(QStringLiteral("blksize")).toInt(), 1024);
    QVERIFY(tftp.first().value(QStringLiteral("oack")).toBool());
    QFile f(image);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(tftp.first().value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()));
    const QList<QJsonObject> br = events(QStringLiteral("bootp_reply"));
    QCOMPARE(br.size(), 1);
    // 10.78.0.2 answers pings (the device's own address), so the next one is free.
    QCOMPARE(br.first().value(QStringLiteral("yiaddr")).toString(), QStringLiteral("10.78.0.3"));
    QCOMPARE(br.first().value(QStringLiteral("siaddr")).toString(), QStringLiteral("10.78.0.1"));
    QCOMPARE(br.first().value(QStringLiteral("hostname")).toString(), QStringLiteral("NVR441"));

    // It comes back with the new software.
    CMdapClient search(11);
    QSignalSpy found(&search, &CMdapClient::deviceFound);
    // A search sent while the device is still restarting gets no answer, so each round sends a new
    // one and listens for 200 ms. The result of sendRequest() is ignored on purpose of the loop:
    // only a device that was found ends it early.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            search.sendRequest(CMdapRequest(CMdapHeader::AntSearch, 11));
            return found.wait(200);
        },
        30000));
    CMdapRequest info(CMdapHeader::Info, 12);
    info.setToAnt(QStringLiteral("NVSIM0001"));
    finished.clear();
    // This is the client whose upgrade command ran out of retries, still with its 50 ms time-out;
    // it must be usable for a new request.
    QVERIFY(client.sendRequest(info));
    QVERIFY(finished.wait(10000));
    const QString text = finished.first().at(2).toString();
    QVERIFY2(text.contains(QStringLiteral("_BUILD:5.4.0.1.3")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("_BUILDVARIANT:CC")), qPrintable(text));
}

void tst_DevSimHost::clientRecoversFromFaults_data()
{
    // args are the emulator's fault switches, warning is one the client must emit at least once,
    // finishes tells whether the request succeeds in the end, and info selects an info request
    // instead of the file download. A row with info set must also have finishes set, because the
    // test then reads the finished signal.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("warning");
    QTest::addColumn<bool>("finishes");
    QTest::addColumn<bool>("info");
    QTest::newRow("abort once") << QStringList {QStringLiteral("--abort-once")}
                                << int(CMdapClient::DeviceAbortedRequest) << true << false;
    QTest::newRow("bad checksum once") << QStringList {QStringLiteral("--bad-checksum-once")}
                                       << int(CMdapClient::WrongContentChecksum) << true << false;
    // The same fault as in the row above, but on an info reply that fits one datagram instead of a
    // 3000-byte file.
    QTest::newRow("bad checksum once, one datagram")
        << QStringList {QStringLiteral("--bad-checksum-once")}
        << int(CMdapClient::WrongContentChecksum) << true << true;
    QTest::newRow("ignore first 3")
        << QStringList {QStringLiteral("--ignore-first"), QStringLiteral("3")}
        << int(CMdapClient::ReplyTimeout) << true << false;
    // The only row in which the device does not recover, so the client has to give up with
    // RetriesExhausted.
    QTest::newRow("stall after 1")
        << QStringList {QStringLiteral("--stall-after"), QStringLiteral("1")}
        << int(CMdapClient::ReplyTimeout) << false << false;
}

void tst_DevSimHost::clientRecoversFromFaults()
{
    QFETCH(QStringList, args);
    QFETCH(int, warning);
    QFETCH(bool, finishes);
    QFETCH(bool, info);
    QFile f(dir->filePath(QStringLiteral("f.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'f'));
    f.close();
    QVERIFY(startSim(
        args + QStringList {QStringLiteral("--file"), QStringLiteral("f.ini=") + f.fileName()}));
    CMdapClient client(12);
    // The time-outs of a silent device are counted, not timed: short ones will do.
    if (warning == CMdapClient::ReplyTimeout)
        client.setReplyTimeout(100);
    QSignalSpy finished(&client, &CMdapClient::requestFinished);
    QSignalSpy failed(&client, &CMdapClient::requestFailed);
    QSignalSpy warnings(&client, &CMdapClient::warning);
    CMdapRequest download(CMdapHeader::DownloadFile, 12);
    download.setToAnt(QStringLiteral("NVSIM0001"));
    download.setFileName(QStringLiteral("f.ini"));
    CMdapRequest infoRequest(CMdapHeader::Info, 12);
    infoRequest.setToAnt(QStringLiteral("NVSIM0001"));
    QVERIFY(client.sendRequest(info ? infoRequest : download));
    QVERIFY(NeroviaTest::waitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
    // Must come before the branches below: QCOMPARE leaves the function on a mismatch, so first()
    // is never called on an empty spy.
    QCOMPARE(!finished.isEmpty(), finishes);
    if (info)
        QVERIFY(finished.first().at(2).toString().contains(QStringLiteral("_BUILD:")));
    else if (finishes)
        QCOMPARE(finished.first().at(2).toString(), QString(3000, QLatin1Char('f')));
    else
        QCOMPARE(failed.first().at(0).value<CMdapClient::Error>(), CMdapClient::RetriesExhausted);
    // Other warnings may occur as well, and one kind may come repeatedly, as with three ignored
    // requests. One match is enough, so neither number nor order is checked.
    bool seen = false;
    for (const QList<QVariant> &w : std::as_const(warnings))
        seen = seen || w.at(0).value<CMdapClient::Warning>() == CMdapClient::Warning(warning);
    QVERIFY2(seen,
        qPrintable(QStringLiteral("%1 warnings, none %2")
                       .arg(warnings.size())
                       .arg(CMdapClient::warningText(warning))));
}

// Provides a main() with a QCoreApplication, whose event loop the clients and spies need, but
// without a display. The moc include after it is required because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(tst_DevSimHost)
#include "tst_devsimhost.moc"
