// The TFTP server against real clients: tftp-hpa's tftp, curl, and a test reader, in a
// pair of network namespaces joined by a veth link.

#include "netnslab.h"
#include "relaychannellink.h"
#include "testsupport.h"
#include "tftpserver.h"
#include "tftptestclient.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QHostAddress serverAddress(QStringLiteral("10.77.0.1"));
// The name clients ask for, which is separate from the path of the file on disk.
// otherNamesAreRefused_data() has a row that differs from it in case alone, so the two must change
// together.
const QString remoteName = QStringLiteral("image.bin");
// The time-outs the time-out tests run with; productionTimings() checks the real ones.
constexpr int ShortTimeoutMs = 100;
} // namespace

class tst_TftpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tftpHpaReadsImageByteExact_data();
    void tftpHpaReadsImageByteExact();
    void curlReadsImageByteExact_data();
    void curlReadsImageByteExact();
    void tftpHpaAskingAnotherFileGetsError1();
    void curlAsksWithBlksize_data();
    void curlAsksWithBlksize();
    void oackOfBlksizeDissectedByTshark();
    void unusableBlockSizesGetPlainBlocks_data();
    void unusableBlockSizesGetPlainBlocks();
    void bsizeIsCappedWithOack_data();
    void bsizeIsCappedWithOack();
    void exactMultipleEndsWithEmptyBlock();
    void secondRequestDuringTransferIsIgnored();
    void otherNamesAreRefused_data();
    void otherNamesAreRefused();
    void translatingModesAreRefused();
    void productionTimings();
    void silentClientEndsInTimeout();
    void noRequestEndsInTimeout();
    void answersOnlyOnItsAddress();
    void busyPortGivesErrorCode();
    void servesOnLoopbackWhenAsked();
    void servesTheRelayPathAndNotLoopback();

private:
    TftpTestClient *newClient();
    QString writeImage(int size);
    bool runClient(const QStringList &args, QString *output = nullptr);

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
    QTemporaryDir m_dir;
    std::unique_ptr<CTftpServer> m_server;
    // Owned here as raw pointers; cleanup() deletes them after the server is gone.
    QList<TftpTestClient *> m_clients;
    // Not reset between tests, so images of equal size still get different file names and
    // different contents.
    int m_images = 0;
};

void tst_TftpServer::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("tftp")).isEmpty(),
        "tftp-hpa's tftp is needed (package tftp-hpa)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty(), "curl is needed");
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    m_dev = m_lab->addNamespace(QStringLiteral("dev"));
    QVERIFY2(!m_host.isEmpty() && !m_dev.isEmpty(), qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addVeth(m_host, QStringLiteral("h0"), m_dev, QStringLiteral("d0")),
        qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("h0"), QStringLiteral("10.77.0.1/24")));
    QVERIFY(m_lab->addAddress(m_dev, QStringLiteral("d0"), QStringLiteral("10.77.0.2/24")));
    // A Linux socket belongs to the namespace that was current when it was created. From here on
    // the sockets this process opens are in the host namespace, unless newClient() switches for a
    // moment.
    QVERIFY(m_lab->enter(m_host));
    QVERIFY(m_dir.isValid());
}

void tst_TftpServer::cleanupTestCase()
{
    // The server and the clients go before the lab, so that their sockets are closed while the
    // namespaces still exist.
    m_server.reset();
    qDeleteAll(m_clients);
    m_clients.clear();
    m_lab.reset();
}

void tst_TftpServer::init()
{
    // A new server for each row also brings back the default time-outs. productionTimings()
    // depends on this, because other tests shorten them on their own server.
    m_server = std::make_unique<CTftpServer>(serverAddress);
    m_server->setRemoteName(remoteName);
}

void tst_TftpServer::cleanup()
{
    m_server.reset();
    qDeleteAll(m_clients);
    m_clients.clear();
    // Deferred deletions of sockets must be done before the next server binds port 69.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Makes a test client whose traffic comes from the device side. The process enters dev just for
// the constructor and returns to host at once, so the client has to open its socket in its
// constructor; one opened later would be in the host namespace. m_clients keeps ownership, so
// callers must not delete the result.
TftpTestClient *tst_TftpServer::newClient()
{
    m_lab->enter(m_dev);
    auto *client = new TftpTestClient;
    m_lab->enter(m_host);
    m_clients.append(client);
    return client;
}

// Writes a file of random bytes and returns its path, or an empty string if it cannot be opened or
// written in full. A size of 0 gives an existing but empty file. The data is flushed when the
// QFile goes out of scope, before the caller can hand the path to a server.
QString tst_TftpServer::writeImage(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed makes the contents repeatable for the same order of tests: a first image of
    // 1000 bytes uses 1000 * 31 + 1 = 31001. The counter goes up here, before the file name below
    // uses it.
    QRandomGenerator gen(quint32(size) * 31u + quint32(++m_images));
    for (int i = 0; i < size; ++i)
        bytes[i] = char(gen.generate() & 0xff);
    const QString path = m_dir.filePath(QStringLiteral("served%1.bin").arg(m_images));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size)
        return QString();
    return path;
}

// Runs a client program in the device namespace while the server's event loop goes on.
bool tst_TftpServer::runClient(const QStringList &args, QString *output)
{
    QProcess *p = m_lab->start(m_dev, args);
    if (!p)
        return false;
    // The spy waits by running the event loop, and the server in this same process needs that loop
    // to answer the client. A blocking waitForFinished() would leave the client without replies.
    // After 60 seconds the run counts as failed and the output is left untouched.
    QSignalSpy finished(p, &QProcess::finished);
    if (!finished.wait(60000))
        return false;
    // Filled in before the exit status is looked at, so a failing client's own words can go into
    // the test message.
    if (output)
        *output = QString::fromLocal8Bit(p->readAll());
    return p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
}

// Gives an empty array when the file cannot be opened, the same as for an empty file.
static QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sizes around the end-of-transfer rule: a block shorter than the block size ends the file. In
// 512-byte blocks, 511 is one short block, 512 is a full block and an empty one, and 300 KiB + 77
// = 307277 is 600 full blocks and one of 77 bytes. That last row takes block numbers past 255, so
// both bytes of the number are used.
static void imageSizes()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("511") << 511;
    QTest::newRow("512") << 512;
    QTest::newRow("2048: empty block 5") << 2048;
    QTest::newRow("300 KiB + 77") << 300 * 1024 + 77;
}

void tst_TftpServer::tftpHpaReadsImageByteExact_data()
{
    imageSizes();
}

void tst_TftpServer::tftpHpaReadsImageByteExact()
{
    QFETCH(int, size);
    const QString image = writeImage(size);
    m_server->setFileName(image);
    // Both spies are attached before start(), so that no signal of the transfer can be missed.
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    QSignalSpy started(m_server.get(), &CTftpServer::transferStarted);
    m_server->start();
    QCOMPARE(m_server->errorCode(), 0);
    const QString out = m_dir.filePath(QStringLiteral("hpa%1.out").arg(size));
    QString output;
    QVERIFY2(runClient({QStringLiteral("tftp"), QStringLiteral("-m"), QStringLiteral("binary"),
                           serverAddress.toString(), QStringLiteral("-c"), QStringLiteral("get"),
                           remoteName, out},
                 &output),
        qPrintable(output));
    // The server may see the last acknowledgement while runClient() is still waiting for tftp to
    // exit, or just after. wait() reports new signals and not past ones, so the count is checked
    // first.
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started[0][0].toString(), remoteName);
    QVERIFY2(fileBytes(out) == fileBytes(image), "tftp-hpa must receive the image byte-exact");
    // A server handles one transfer and then stops by itself; nothing here calls a stop method.
    QVERIFY(!m_server->isRunning());
}

void tst_TftpServer::curlReadsImageByteExact_data()
{
    imageSizes();
}

void tst_TftpServer::curlReadsImageByteExact()
{
    QFETCH(int, size);
    const QString image = writeImage(size);
    m_server->setFileName(image);
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    m_server->start();
    const QString out = m_dir.filePath(QStringLiteral("curl%1.out").arg(size));
    QString output;
    // The options -sS hide the progress meter but keep error messages, which then appear in the
    // failure text.
    QVERIFY2(runClient({QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("-o"), out,
                           QStringLiteral("tftp://10.77.0.1/") + remoteName},
                 &output),
        qPrintable(output));
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    QVERIFY2(fileBytes(out) == fileBytes(image), "curl must receive the image byte-exact");
}

void tst_TftpServer::tftpHpaAskingAnotherFileGetsError1()
{
    m_server->setFileName(writeImage(1000));
    QSignalSpy failed(m_server.get(), &CTftpServer::transferFailed);
    m_server->start();
    QString output;
    // The exit status is not checked; the message tftp prints and the server's signal decide the
    // result.
    runClient({QStringLiteral("tftp"), QStringLiteral("-m"), QStringLiteral("binary"),
                  serverAddress.toString(), QStringLiteral("-c"), QStringLiteral("get"),
                  QStringLiteral("/etc/passwd"), m_dir.filePath(QStringLiteral("passwd.out"))},
        &output);
    QVERIFY2(output.contains(QLatin1String("File not found")), qPrintable(output));
    QVERIFY(failed.size() == 1 || failed.wait(5000));
    QCOMPARE(failed[0][1].value<CTftpServer::Error>(), CTftpServer::FileError);
}

// Here "expected" is the payload size of block 1 and also the size named in the OACK, if one is
// sent. Asking for 512 gets no OACK, since that is the size used without any option. A size of 7
// is below the smallest valid 8, so the option is dropped, whereas 9000 is a valid wish and is
// lowered to 1024.
void tst_TftpServer::bsizeIsCappedWithOack_data()
{
    QTest::addColumn<uint>("requested");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("oack");
    QTest::newRow("1468") << 1468u << 1024 << true;
    QTest::newRow("1024") << 1024u << 1024 << true;
    QTest::newRow("512") << 512u << 512 << false;
    QTest::newRow("256") << 256u << 256 << true;
    QTest::newRow("7: option ignored") << 7u << 512 << false;
    QTest::newRow("9000: capped") << 9000u << 1024 << true;
}

void tst_TftpServer::bsizeIsCappedWithOack()
{
    QFETCH(uint, requested);
    QFETCH(int, expected);
    QFETCH(bool, oack);
    const QString image = writeImage(5000);
    m_server->setFileName(image);
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    m_server->start();
    TftpTestClient *c = newClient();
    c->request(serverAddress, remoteName, requested);
    QVERIFY(c->waitFor([&] { return !finished.isEmpty(); }, 10000));
    QCOMPARE(c->count(CTftpPacket::Oack), oack ? 1 : 0);
    if (oack)
        QCOMPARE(c->received[0].packet.blockSize(), uint(expected));
    // An OACK takes index 0 and moves the first data packet to index 1. The image of 5000 bytes is
    // larger than any size in the table, so block 1 is full and its length shows the block size in
    // use.
    QCOMPARE(c->received[oack ? 1 : 0].packet.payload().size(), expected);
    QVERIFY(c->complete);
    QCOMPARE(c->data, fileBytes(image));
    // Transfers run from a port of their own, not from port 69.
    QVERIFY(c->received[0].port != 69);
}

void tst_TftpServer::exactMultipleEndsWithEmptyBlock()
{
    const QString image = writeImage(2048);
    m_server->setFileName(image);
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    m_server->start();
    TftpTestClient *c = newClient();
    c->request(serverAddress, remoteName);
    QVERIFY(c->waitFor([&] { return !finished.isEmpty(); }, 10000));
    // 2048 bytes fill exactly four blocks of 512, so a fifth, empty one must tell the client that
    // the file is over.
    QCOMPARE(c->count(CTftpPacket::Data), 5);
    QCOMPARE(c->received.last().packet.blockNumber(), quint16(5));
    QCOMPARE(c->received.last().packet.payload().size(), 0);
    QCOMPARE(c->data, fileBytes(image));
}

void tst_TftpServer::secondRequestDuringTransferIsIgnored()
{
    const QString image = writeImage(4000);
    m_server->setFileName(image);
    QSignalSpy started(m_server.get(), &CTftpServer::transferStarted);
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    m_server->start();
    TftpTestClient *first = newClient();
    // Holding back the acknowledgement keeps the transfer open at block 1. The retransmit interval
    // is 4000 ms, so the half second of waiting below falls well inside it.
    first->acknowledge = false;
    first->request(serverAddress, remoteName);
    QVERIFY(first->waitFor([&] { return first->count(CTftpPacket::Data) == 1; }, 5000));
    TftpTestClient *second = newClient();
    second->request(serverAddress, remoteName);
    // Asks once without and once with a block size, so both forms of request are covered.
    second->request(serverAddress, remoteName, 1024);
    // Nothing can prove silence but waiting; half a second is plenty on a veth link.
    QTest::qWait(500);
    QVERIFY2(second->received.isEmpty(), "a second request must get no answer");
    QCOMPARE(started.size(), 1);
    // The first transfer goes on as if nothing happened.
    first->acknowledge = true;
    // Block 1 was left unanswered, so its acknowledgement is sent by hand, to the transfer's own
    // port taken from the received packet and not to port 69. With acknowledge already true, the
    // client answers the later blocks itself.
    first->sendTo(CTftpPacket::ack(1).bytes(), serverAddress, first->received[0].port);
    QVERIFY(first->waitFor([&] { return !finished.isEmpty(); }, 10000));
    QCOMPARE(first->data, fileBytes(image));
}

void tst_TftpServer::otherNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("other file") << "other.bin";
    QTest::newRow("case differs") << "IMAGE.BIN";
    QTest::newRow("absolute path") << "/etc/passwd";
    QTest::newRow("climbing path") << "../../../../etc/shadow";
    // A marker: the real path is known after writeImage() has run, so the test replaces it there.
    // Even the true path on disk must be refused, because the remote name is what counts.
    QTest::newRow("the served path itself") << "SERVED";
}

void tst_TftpServer::otherNamesAreRefused()
{
    QFETCH(QString, name);
    const QString image = writeImage(100);
    if (name == QLatin1String("SERVED"))
        name = image;
    m_server->setFileName(image);
    QSignalSpy failed(m_server.get(), &CTftpServer::transferFailed);
    m_server->start();
    TftpTestClient *c = newClient();
    c->request(serverAddress, name);
    // The client's error code is below zero until an error packet has come in.
    QVERIFY(c->waitFor([&] { return c->errorCode >= 0; }, 5000));
    QCOMPARE(c->errorCode, 1);
    QCOMPARE(c->received.size(), 1);
    QCOMPARE(c->received[0].packet.errorMessage(), QStringLiteral("File not found"));
    QVERIFY(failed.size() == 1 || failed.wait(2000));
    QCOMPARE(failed[0][1].value<CTftpServer::Error>(), CTftpServer::FileError);
    // A refused request ends the server's run just as a finished transfer does.
    QVERIFY(!m_server->isRunning());
}

void tst_TftpServer::translatingModesAreRefused()
{
    m_server->setFileName(writeImage(100));
    m_server->start();
    TftpTestClient *c = newClient();
    c->request(serverAddress, remoteName, 0, QStringLiteral("netascii"));
    QVERIFY(c->waitFor([&] { return c->errorCode >= 0; }, 5000));
    // Code 4 is TFTP's "illegal operation". The name asked for is the right one, so the mode is
    // the reason for the refusal.
    QCOMPARE(c->errorCode, 4);
    QCOMPARE(c->count(CTftpPacket::Data), 0);
}

void tst_TftpServer::productionTimings()
{
    // What a device meets: the short timings of the two tests below are set by them alone.
    QCOMPARE(m_server->startTimeout(), 15000);
    QCOMPARE(m_server->retransmitInterval(), 4000);
    QCOMPARE(CTftpTxn::RetransmitIntervalMs, 4000);
    // Together with the interval this sets how long a silent client is kept: four repeats and one
    // last wait, 5 * 4000 ms = 20 seconds.
    QCOMPARE(CTftpTxn::MaxRetransmits, 4);
}

void tst_TftpServer::silentClientEndsInTimeout()
{
    m_server->setFileName(writeImage(3000));
    m_server->setRetransmitInterval(ShortTimeoutMs);
    QSignalSpy failed(m_server.get(), &CTftpServer::transferFailed);
    m_server->start();
    TftpTestClient *c = newClient();
    c->acknowledge = false;
    c->request(serverAddress, remoteName);
    // Four retransmissions one interval apart, then the fifth expiry ends it.
    QVERIFY(failed.wait(30000));
    // The transfer had begun, so the signal carries its number, 1. noRequestEndsInTimeout() gets
    // -1 in the same place, as no transfer existed.
    QCOMPARE(failed[0][0].toInt(), 1);
    QCOMPARE(failed[0][1].value<CTftpServer::Error>(), CTftpServer::Timeout);
    // One first sending and four repeats make five copies of block 1. The total below is also
    // five, so nothing beyond block 1 went out.
    QCOMPARE(c->count(CTftpPacket::Data, 1), 5);
    QCOMPARE(c->count(CTftpPacket::Data), 5);
}

void tst_TftpServer::noRequestEndsInTimeout()
{
    m_server->setFileName(writeImage(10));
    m_server->setStartTimeout(ShortTimeoutMs);
    QSignalSpy failed(m_server.get(), &CTftpServer::transferFailed);
    m_server->start();
    // The start time-out runs from start() and ends the server when no request comes in.
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed[0][0].toInt(), -1);
    QCOMPARE(failed[0][1].value<CTftpServer::Error>(), CTftpServer::Timeout);
    QVERIFY(!m_server->isRunning());
}

void tst_TftpServer::answersOnlyOnItsAddress()
{
    // A second address on the same host: requests sent to it, or to loopback, are not heard.
    QVERIFY(m_lab->addAddress(m_host, QStringLiteral("h0"), QStringLiteral("10.77.0.9/24")));
    m_server->setFileName(writeImage(100));
    QSignalSpy started(m_server.get(), &CTftpServer::transferStarted);
    m_server->start();
    TftpTestClient *c = newClient();
    c->request(QHostAddress(QStringLiteral("10.77.0.9")), remoteName);
    // The broadcast address of the /24 network, which reaches the host but is not the server's own
    // address.
    c->request(QHostAddress(QStringLiteral("10.77.0.255")), remoteName);
    // Made without newClient(), so its socket is in the host namespace, where loopback is the
    // server's own machine. It lives on the stack and is not in m_clients.
    TftpTestClient local;
    local.request(QHostAddress::LocalHost, remoteName);
    QTest::qWait(500);
    QVERIFY(started.isEmpty());
    QVERIFY(c->received.isEmpty());
    QVERIFY(local.received.isEmpty());
    // Proves that the silence above was a choice and not a dead server: the same client is served
    // as soon as it uses the right address.
    c->request(serverAddress, remoteName);
    QVERIFY(c->waitFor([&] { return c->complete; }, 5000));
    // The lab is shared by all tests, so the extra address is taken off again for those that
    // follow.
    m_lab->ip(m_host,
        {QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.77.0.9/24"),
            QStringLiteral("dev"), QStringLiteral("h0")});
}

void tst_TftpServer::busyPortGivesErrorCode()
{
    QUdpSocket holder;
    // Taking port 69 on all IPv4 addresses also blocks it for the server's single address, since
    // this process is in the same namespace.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 69));
    m_server->setFileName(writeImage(10));
    QSignalSpy started(m_server.get(), &CTftpServer::started);
    m_server->start();
    QCOMPARE(m_server->errorCode(), 1);
    // The started signal comes even when binding failed, so a listener has to look at errorCode()
    // to tell the cases apart.
    QCOMPARE(started.size(), 1);
}

void tst_TftpServer::servesOnLoopbackWhenAsked()
{
    CTftpServer server(QHostAddress::LocalHost);
    const QString image = writeImage(3000);
    server.setFileName(image);
    server.setRemoteName(remoteName);
    QSignalSpy finished(&server, &CTftpServer::transferFinished);
    server.start();
    QCOMPARE(server.errorCode(), 0);
    TftpTestClient relay;
    relay.request(QHostAddress::LocalHost, remoteName, 1024);
    QVERIFY(finished.wait(5000));
    QCOMPARE(relay.blockSize, 1024);
    QCOMPARE(relay.data, fileBytes(image));
}

// The USB relay's path is in-process: the server there is reached through it alone, and a
// local program on 127.0.0.1:69 hears nothing.
void tst_TftpServer::servesTheRelayPathAndNotLoopback()
{
    CTftpServer server(QHostAddress::LocalHost);
    server.setRelayPath(true);
    const QString image = writeImage(3000);
    server.setFileName(image);
    server.setRemoteName(remoteName);
    server.setPeerAddress(QHostAddress(QStringLiteral("10.0.0.138")));
    QSignalSpy finished(&server, &CTftpServer::transferFinished);
    server.start();
    QCOMPARE(server.errorCode(), 0);
    TftpTestClient local;
    local.request(QHostAddress::LocalHost, remoteName, 1024);

    CRelayChannelLink relay(QHostAddress(QStringLiteral("10.0.0.138")), QStringLiteral("relay"));
    QVERIFY(relay.bind(0));
    QByteArray data;
    bool oack = false;
    connect(&relay, &CTftpLink::datagramReceived, this,
        [&](const QByteArray &bytes, const QHostAddress &from, quint16 port) {
            const CTftpPacket p(bytes);
            if (p.opcode() == CTftpPacket::Oack)
                oack = true;
            if (p.opcode() == CTftpPacket::Data)
                data += p.payload();
            if (p.opcode() == CTftpPacket::Oack || p.opcode() == CTftpPacket::Data)
                relay.send(CTftpPacket::ack(p.blockNumber()).bytes(), from, port);
        });
    relay.send(CTftpPacket::readRequest(remoteName, QStringLiteral("octet"), 1024).bytes(),
        QHostAddress::LocalHost, 69);
    QVERIFY(finished.wait(5000));
    QVERIFY(oack);
    QCOMPARE(data, fileBytes(image));
    QVERIFY(local.received.isEmpty());
}

void tst_TftpServer::curlAsksWithBlksize_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("size");
    QTest::newRow("1024") << 1024 << 300 * 1024 + 77;
    QTest::newRow("1468, capped") << 1468 << 100000;
    QTest::newRow("512") << 512 << 5000;
    QTest::newRow("8") << 8 << 3000;
}

// The standard name of the option (RFC 2348), as curl sends it.
void tst_TftpServer::curlAsksWithBlksize()
{
    QFETCH(int, requested);
    QFETCH(int, size);
    const QString image = writeImage(size);
    m_server->setFileName(image);
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    m_server->start();
    const QString out = m_dir.filePath(QStringLiteral("curlblk%1.out").arg(requested));
    QString output;
    QVERIFY2(
        runClient({QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("--tftp-blksize"),
                      QString::number(requested), QStringLiteral("-o"), out,
                      QStringLiteral("tftp://10.77.0.1/") + remoteName},
            &output),
        qPrintable(output));
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    QVERIFY2(fileBytes(out) == fileBytes(image), "curl must receive the image byte-exact");
}

void tst_TftpServer::oackOfBlksizeDissectedByTshark()
{
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty())
        QFAIL("tshark is needed (package tshark)");
    const QString capture = m_dir.filePath(QStringLiteral("blksize.pcap"));
    QProcess *tshark = m_lab->start(m_dev,
        {QStringLiteral("tshark"), QStringLiteral("-i"), QStringLiteral("d0"), QStringLiteral("-f"),
            QStringLiteral("udp"), QStringLiteral("-w"), capture, QStringLiteral("-P"),
            QStringLiteral("-l")});
    QVERIFY(tshark);
    tshark->setProcessChannelMode(QProcess::MergedChannels);
    QString log;
    // tshark says it captures before it does: a datagram it shows proves it.
    TftpTestClient *probe = newClient();
    QElapsedTimer sinceProbe;
    QVERIFY2(NeroviaTest::waitFor(
                 [&] {
                     if (!sinceProbe.isValid() || sinceProbe.elapsed() >= 100) {
                         probe->sendTo("probe", serverAddress, 9);
                         sinceProbe.start();
                     }
                     return (log += QString::fromLocal8Bit(tshark->readAll()))
                         .contains(QStringLiteral("10.77.0.2 \u2192 10.77.0.1"));
                 },
                 15000),
        qPrintable(log));
    const QString image = writeImage(4000);
    m_server->setFileName(image);
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    m_server->start();
    QString output;
    QVERIFY2(runClient({QStringLiteral("curl"), QStringLiteral("-sS"),
                           QStringLiteral("--tftp-blksize"), QStringLiteral("1468"),
                           QStringLiteral("-o"), m_dir.filePath(QStringLiteral("blksize.out")),
                           QStringLiteral("tftp://10.77.0.1/") + remoteName},
                 &output),
        qPrintable(output));
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    // The capture is whole once it holds the last acknowledgement.
    auto read = [&](const QString &filter) {
        QProcess reader;
        reader.start(QStringLiteral("tshark"),
            {QStringLiteral("-r"), capture, QStringLiteral("-Y"), filter, QStringLiteral("-T"),
                QStringLiteral("fields"), QStringLiteral("-E"), QStringLiteral("separator=|"),
                QStringLiteral("-e"), QStringLiteral("tftp.option.name"), QStringLiteral("-e"),
                QStringLiteral("tftp.option.value"), QStringLiteral("-e"),
                QStringLiteral("udp.srcport")});
        reader.waitForFinished(30000);
        return QString::fromLocal8Bit(reader.readAllStandardOutput()).trimmed();
    };
    QVERIFY2(
        NeroviaTest::waitFor(
            [&] { return !read(QStringLiteral("tftp.opcode == 4 && tftp.block == 4")).isEmpty(); },
            30000),
        qPrintable(QString::fromLocal8Bit(tshark->readAll())));
    tshark->terminate();
    QVERIFY(tshark->waitForFinished(10000));
    const QString oack = read(QStringLiteral("tftp.opcode == 6"));
    QVERIFY2(oack.startsWith(QStringLiteral("blksize|1024|")), qPrintable(oack));
    QVERIFY2(!oack.endsWith(QStringLiteral("|69")), "the transfer runs from a port of its own");
}

void tst_TftpServer::unusableBlockSizesGetPlainBlocks_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::newRow("BSIZE 0") << QByteArray("BSIZE\0"
                                           "0\0",
        8);
    QTest::newRow("blksize 0") << QByteArray("blksize\0"
                                             "0\0",
        10);
    QTest::newRow("blksize -1") << QByteArray("blksize\0"
                                              "-1\0",
        11);
    QTest::newRow("blksize -512") << QByteArray("blksize\0"
                                                "-512\0",
        13);
    QTest::newRow("BSIZE text") << QByteArray("BSIZE\0"
                                              "big\0",
        10);
}

// A block size no transfer can use is answered all the same: the option is ignored, as RFC 2347
// allows, and the file comes in plain 512-byte blocks without an OACK.
void tst_TftpServer::unusableBlockSizesGetPlainBlocks()
{
    QFETCH(QByteArray, option);
    const QString image = writeImage(1500);
    m_server->setFileName(image);
    QSignalSpy finished(m_server.get(), &CTftpServer::transferFinished);
    m_server->start();
    TftpTestClient *c = newClient();
    const QByteArray rrq = QByteArray::fromHex("0001") + remoteName.toLatin1() + '\0'
        + QByteArray("octet\0", 6) + option;
    c->sendTo(rrq, serverAddress, 69);
    QVERIFY(c->waitFor([&] { return !finished.isEmpty(); }, 10000));
    QCOMPARE(c->count(CTftpPacket::Oack), 0);
    QCOMPARE(c->received[0].packet.opcode(), quint16(CTftpPacket::Data));
    QCOMPARE(c->received[0].packet.payload().size(), 512);
    QCOMPARE(c->data, fileBytes(image));
}

QTEST_GUILESS_MAIN(tst_TftpServer)
#include "tst_tftpserver.moc"
