#include "tftplink.h"
#include "tftptxn.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One outgoing packet as raw bytes with its destination, so a test can check where a reply went as
// well as what it said.
struct Sent
{
    QByteArray packet;
    QHostAddress to;
    quint16 port;
};

// Records what the transfer sends instead of putting it on a network.
class FakeLink : public CTftpLink
{
public:
    // Set to false before start() to make the transfer believe that no port could be had.
    bool bindResult = true;
    // In order of sending, repeats included, so its size tells whether a step sent anything.
    QList<Sent> sent;
    bool bind(quint16) override { return bindResult; }
    // A made-up port; nothing is opened on it.
    quint16 localPort() const override { return 40000; }
    // Reports the full length as sent, so the transfer sees a link that does not fail.
    qint64 send(const QByteArray &packet, const QHostAddress &to, quint16 port) override
    {
        sent.append({packet, to, port});
        return packet.size();
    }
    // Parses the newest packet. With nothing sent it returns a default packet, so a check on it
    // fails instead of reading from an empty list.
    CTftpPacket last() const
    {
        return sent.isEmpty() ? CTftpPacket() : CTftpPacket(sent.last().packet);
    }
};

// These addresses are compared and passed around but not used on a network, so the machine running
// the test need not have them.
const QHostAddress client(QStringLiteral("192.168.1.66"));
const quint16 clientPort = 3001;
const QHostAddress server(QStringLiteral("192.168.1.64"));

// Fills the array so that neighbouring blocks differ. With i * 7 alone the bytes would repeat
// after 256, and all 512-byte blocks would look the same. The i / 256 part shifts each run by one:
// byte 0 is 0, byte 256 is 1792 + 1 = 1793, which is 1 in the low eight bits, and byte 512 is 2. A
// block sent twice or out of order therefore shows up.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 256) & 0xff);
    return b;
}

} // namespace

class tst_TftpTxn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void blockSizes_data();
    void blockSizes();
    void fullTransfer_data();
    void fullTransfer();
    void duplicateAckSendsNothing();
    void retransmitsAtMostFourTimesPerTransfer();
    void retransmitAfterOackRepeatsOack();
    void foreignPortSameHostEndsTransfer();
    void foreignHostCannotSteerTransfer();
    void missingFile();
    void unreadableFile();
    void bindFailure();
    void nothingAfterTheEnd();
    void garbageFromTheClientIsIgnored();
    void errorFromTheClientEndsTheTransferAtOnce();
    void errorFromOthersChangesNothing();
    void fileTooLargeForTheBlockSize_data();
    void fileTooLargeForTheBlockSize();
    void oackAnswersUnderTheNameAsked_data();
    void oackAnswersUnderTheNameAsked();

private:
    QString writeFile(int size);
    QTemporaryDir m_dir;
    int m_files = 0;
};

void tst_TftpTxn::init()
{
    QVERIFY(m_dir.isValid());
}

// Writes pattern(size) to a new numbered file, so a test does not meet the file of an earlier one.
// Returns an empty string if the file cannot be opened.
QString tst_TftpTxn::writeFile(int size)
{
    const QString path = m_dir.filePath(QStringLiteral("image%1.bin").arg(++m_files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(pattern(size));
    return path;
}

// Requests are stored as bytes and parsed again in the test, so writing and reading the option are
// both covered. 8 is the smallest size accepted and 7 is treated as if no option were there. Sizes
// above 1024 are lowered to it, even 100000, which lies beyond the option's standard limit of
// 65464 and does not fit in 16 bits.
void tst_TftpTxn::blockSizes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("oack");
    QTest::newRow("no option") << CTftpPacket::readRequest("f", "octet").bytes() << 512 << false;
    QTest::newRow("512") << CTftpPacket::readRequest("f", "octet", 512).bytes() << 512 << false;
    QTest::newRow("1468 capped") << CTftpPacket::readRequest("f", "octet", 1468).bytes() << 1024
                                 << true;
    QTest::newRow("1024") << CTftpPacket::readRequest("f", "octet", 1024).bytes() << 1024 << true;
    QTest::newRow("8") << CTftpPacket::readRequest("f", "octet", 8).bytes() << 8 << true;
    QTest::newRow("100") << CTftpPacket::readRequest("f", "octet", 100).bytes() << 100 << true;
    QTest::newRow("7 ignored") << CTftpPacket::readRequest("f", "octet", 7).bytes() << 512 << false;
    QTest::newRow("65464 capped") << CTftpPacket::readRequest("f", "octet", 65464).bytes() << 1024
                                  << true;
    QTest::newRow("100000 capped")
        << CTftpPacket::readRequest("f", "octet", 100000).bytes() << 1024 << true;
}

void tst_TftpTxn::blockSizes()
{
    QFETCH(QByteArray, request);
    QFETCH(int, blockSize);
    QFETCH(bool, oack);
    // The pointer is handed to the transfer and not deleted here. It is kept to read the list
    // while the transfer is still in scope.
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket(request), client, clientPort, server, writeFile(3000), link);
    // The block size is settled in the constructor, before start() sends anything.
    QCOMPARE(txn.blockSize(), blockSize);
    txn.start();
    QCOMPARE(link->sent.size(), 1);
    QCOMPARE(link->sent[0].to, client);
    QCOMPARE(link->sent[0].port, clientPort);
    const CTftpPacket first = link->last();
    if (oack) {
        QCOMPARE(first.opcode(), quint16(CTftpPacket::Oack));
        QCOMPARE(first.blockSize(), uint(blockSize));
        // A client accepts an OACK by acknowledging block 0, and that is what releases block 1.
        // Without an OACK, block 1 is itself the first packet.
        txn.handleDatagram(CTftpPacket::ack(0).bytes(), client, clientPort);
        QCOMPARE(link->sent.size(), 2);
    } else {
        QCOMPARE(first.opcode(), quint16(CTftpPacket::Data));
    }
    const CTftpPacket data = link->last();
    QCOMPARE(data.opcode(), quint16(CTftpPacket::Data));
    QCOMPARE(data.blockNumber(), quint16(1));
    QCOMPARE(data.payload(), pattern(3000).left(blockSize));
}

// The number of blocks is size / block size + 1 with the fraction dropped, because the last block
// must be short. So 2048 bytes give 2048 / 512 + 1 = 5, and 5000 bytes in blocks of 1024 give four
// full ones and one of 904. The request for 1468 is capped, so 2048 bytes then take 2048 / 1024 +
// 1 = 3.
void tst_TftpTxn::fullTransfer_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<uint>("requested");
    QTest::addColumn<int>("blocks");
    QTest::newRow("empty file") << 0 << 0u << 1;
    QTest::newRow("100 bytes") << 100 << 0u << 1;
    QTest::newRow("2048 bytes ends with empty block 5") << 2048 << 0u << 5;
    QTest::newRow("2049 bytes") << 2049 << 0u << 5;
    QTest::newRow("2048 bytes, 1024 blocks") << 2048 << 1468u << 3;
    QTest::newRow("5000 bytes, 1024 blocks") << 5000 << 1024u << 5;
}

void tst_TftpTxn::fullTransfer()
{
    QFETCH(int, size);
    QFETCH(uint, requested);
    QFETCH(int, blocks);
    auto *link = new FakeLink;
    CTftpTxn txn(7, CTftpPacket::readRequest("f", "octet", requested), client, clientPort, server,
        writeFile(size), link);
    QSignalSpy complete(&txn, &CTftpTxn::txnComplete);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    QSignalSpy progress(&txn, &CTftpTxn::progress);
    txn.start();
    // A requested size of 0 stands for no option. The other rows lead to an OACK, which has to be
    // answered before the loop can expect data.
    if (requested)
        txn.handleDatagram(CTftpPacket::ack(0).bytes(), client, clientPort);
    QByteArray received;
    int last = 0;
    // Plays a well-behaved client that acknowledges each block once. The guard stops after 100
    // rounds, so a transfer that does not finish makes the test fail instead of hang.
    for (int guard = 0; guard < 100 && complete.isEmpty(); ++guard) {
        const CTftpPacket p = link->last();
        QCOMPARE(p.opcode(), quint16(CTftpPacket::Data));
        // Each acknowledgement must bring exactly the next block; a repeated or skipped one fails
        // here.
        QCOMPARE(int(p.blockNumber()), last + 1);
        last = p.blockNumber();
        received += p.payload();
        txn.handleDatagram(CTftpPacket::ack(p.blockNumber()).bytes(), client, clientPort);
    }
    QCOMPARE(complete.size(), 1);
    QCOMPARE(complete[0][0].toInt(), 7);
    QVERIFY(failed.isEmpty());
    QCOMPARE(last, blocks);
    QCOMPARE(received, pattern(size));
    QVERIFY2(link->last().payload().size() < txn.blockSize(), "the last block must be short");
    // progress: the start, then one per block, ending at the file size.
    QCOMPARE(progress.size(), blocks + 1);
    // Argument 1 is the number of bytes done and argument 2 the file size. For 2048 bytes in
    // blocks of 512 there are six signals, the first with 0 done and the last with 2048 of 2048.
    QCOMPARE(progress.first()[1].toInt(), 0);
    QCOMPARE(progress.last()[1].toInt(), size);
    QCOMPARE(progress.last()[2].toInt(), size);
    QVERIFY(txn.isFinished());
}

void tst_TftpTxn::duplicateAckSendsNothing()
{
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet"), client, clientPort, server,
        writeFile(2000), link);
    txn.start();
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    QCOMPARE(link->sent.size(), 2);
    // Block 2 is now waiting for its acknowledgement. If a repeated acknowledgement of block 1
    // sent block 2 again, the client would acknowledge that copy too, and from then on each packet
    // would travel twice. Repeats are left to the timer.
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    txn.handleDatagram(CTftpPacket::ack(0).bytes(), client, clientPort);
    // Acknowledges a block that has not been sent yet. The next line does the same with the
    // highest number, 65535.
    txn.handleDatagram(CTftpPacket::ack(3).bytes(), client, clientPort);
    txn.handleDatagram(QByteArray::fromHex("0004ffff"), client, clientPort);
    txn.handleDatagram(QByteArray("junk"), client, clientPort);
    // An error packet gets no reply either, as two sides answering each other's errors might not
    // stop.
    txn.handleDatagram(CTftpPacket::error(0).bytes(), client, clientPort);
    QCOMPARE(link->sent.size(), 2);
    QCOMPARE(link->last().blockNumber(), quint16(2));
}

void tst_TftpTxn::retransmitsAtMostFourTimesPerTransfer()
{
    auto *link = new FakeLink;
    CTftpTxn txn(3, CTftpPacket::readRequest("f", "octet"), client, clientPort, server,
        writeFile(5000), link);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    txn.retransmitTo();
    txn.retransmitTo();
    // The first sending and two repeats. The acknowledgement below adds block 2 as the fourth
    // packet, and two more repeats make six.
    QCOMPARE(link->sent.size(), 3);
    QCOMPARE(link->sent[1].packet, link->sent[0].packet);
    QCOMPARE(link->sent[2].packet, link->sent[0].packet);
    // The count is not reset by progress.
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    QCOMPARE(link->last().blockNumber(), quint16(2));
    const QByteArray block2 = link->sent.last().packet;
    txn.retransmitTo();
    txn.retransmitTo();
    QCOMPARE(link->sent.size(), 6);
    QCOMPARE(link->sent.last().packet, block2);
    QVERIFY(failed.isEmpty());
    // The fifth expiry in all, although just the third for block 2. It sends nothing and ends the
    // transfer, so the list stays at six while the counter, which includes this last expiry, reads
    // 5.
    txn.retransmitTo();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][0].toInt(), 3);
    QCOMPARE(failed[0][1].value<CTftpTxn::Error>(), CTftpTxn::Timeout);
    QCOMPARE(link->sent.size(), 6);
    QCOMPARE(txn.retransmitCount(), 5);
}

void tst_TftpTxn::retransmitAfterOackRepeatsOack()
{
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet", 1024), client, clientPort, server,
        writeFile(5000), link);
    txn.start();
    // No acknowledgement of block 0 has come, so the packet to repeat is the OACK; block 1 must
    // not go out before the client has agreed to the size.
    txn.retransmitTo();
    QCOMPARE(link->sent.size(), 2);
    QCOMPARE(link->last().opcode(), quint16(CTftpPacket::Oack));
    QCOMPARE(link->last().blockSize(), 1024u);
}

void tst_TftpTxn::foreignPortSameHostEndsTransfer()
{
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet"), client, clientPort, server,
        writeFile(5000), link);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    // The right host but the wrong port, which in TFTP means another transfer. Unlike a packet
    // from a foreign host, this ends the transfer.
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort + 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][1].value<CTftpTxn::Error>(), CTftpTxn::UnknownTransferId);
    QCOMPARE(link->last().opcode(), quint16(CTftpPacket::Error));
    QCOMPARE(link->last().errorCode(), 5);
    QCOMPARE(link->last().errorMessage(), QStringLiteral("Unknown transfer ID"));
    // The error goes to the port the stray packet came from, not to the client's own.
    QCOMPARE(link->sent.last().port, quint16(clientPort + 1));
}

void tst_TftpTxn::foreignHostCannotSteerTransfer()
{
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet"), client, clientPort, server,
        writeFile(100), link);
    QSignalSpy complete(&txn, &CTftpTxn::txnComplete);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    const QHostAddress stranger(QStringLiteral("192.168.1.99"));
    // An acknowledgement of the last block from elsewhere must not end the transfer.
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), stranger, clientPort);
    QVERIFY(complete.isEmpty());
    QVERIFY(failed.isEmpty());
    QCOMPARE(link->sent.last().to, stranger);
    QCOMPARE(link->last().errorCode(), 5);
    // The same bytes from the real client complete it, which shows that the transfer was still
    // waiting at block 1.
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    QCOMPARE(complete.size(), 1);
}

void tst_TftpTxn::missingFile()
{
    auto *link = new FakeLink;
    CTftpTxn txn(2, CTftpPacket::readRequest("f", "octet"), client, clientPort, server,
        m_dir.filePath(QStringLiteral("missing.bin")), link);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    // The file problem is reported from start(), not from the constructor, so a caller has time to
    // connect to the signals first.
    txn.start();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][1].value<CTftpTxn::Error>(), CTftpTxn::FileError);
    QCOMPARE(link->sent.size(), 1);
    QCOMPARE(link->last().errorCode(), 1);
    QCOMPARE(link->last().errorMessage(), QStringLiteral("File not found"));
}

void tst_TftpTxn::unreadableFile()
{
    // A directory (or a pipe) is refused before anything is read from it.
    auto *link = new FakeLink;
    CTftpTxn txn(
        2, CTftpPacket::readRequest("f", "octet"), client, clientPort, server, m_dir.path(), link);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][1].value<CTftpTxn::Error>(), CTftpTxn::FileError);
    // Code 2 is TFTP's "access violation". The path exists, so the answer differs from the code 1
    // given for a missing file.
    QCOMPARE(link->last().errorCode(), 2);
}

void tst_TftpTxn::bindFailure()
{
    auto *link = new FakeLink;
    // Set before the transfer is built, so it holds whenever bind() is called.
    link->bindResult = false;
    CTftpTxn txn(
        4, CTftpPacket::readRequest("f", "octet"), client, clientPort, server, writeFile(10), link);
    QSignalSpy error(&txn, &CTftpTxn::error);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    // Without a port there is no transfer to fail: the problem comes through error(), txnFailed()
    // stays silent, and the client is told nothing because there is no socket to send from.
    QCOMPARE(error.size(), 1);
    QCOMPARE(error[0][0].toInt(), 4);
    QCOMPARE(error[0][1].value<CTftpTxn::Error>(), CTftpTxn::SocketError);
    QVERIFY(failed.isEmpty());
    QVERIFY(link->sent.isEmpty());
}

void tst_TftpTxn::nothingAfterTheEnd()
{
    auto *link = new FakeLink;
    CTftpTxn txn(
        1, CTftpPacket::readRequest("f", "octet"), client, clientPort, server, writeFile(10), link);
    QSignalSpy complete(&txn, &CTftpTxn::txnComplete);
    txn.start();
    // 10 bytes fit in block 1, so this single acknowledgement completes the transfer.
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    QCOMPARE(complete.size(), 1);
    const int sent = int(link->sent.size());
    // A late acknowledgement and a late timer expiry must both be without effect; a second
    // completion would tell the listener about the same transfer twice.
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    txn.retransmitTo();
    QCOMPARE(link->sent.size(), sent);
    QCOMPARE(complete.size(), 1);
}

void tst_TftpTxn::garbageFromTheClientIsIgnored()
{
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet"), client, clientPort, server,
        writeFile(3000), link);
    QSignalSpy complete(&txn, &CTftpTxn::txnComplete);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    // A fixed start value gives the same noise on each run, so a failure can be repeated.
    quint32 seed = 7;
    for (int round = 0; round < 3000; ++round) {
        seed = seed * 1664525u + 1013904223u;
        // Lengths run from 0 to 8, with one byte value throughout a packet, taken from the top
        // bits. The first round gives 1025555898, which leaves 3 when divided by 9 and has 0x3D on
        // top, so the packet is three bytes of 0x3D.
        QByteArray bytes(int(seed % 9), char(seed >> 24));
        if (bytes.size() >= 4 && bytes[1] == char(4))
            bytes[1] = 9; // keep real acknowledgements out of the noise
        txn.handleDatagram(bytes, client, clientPort);
    }
    // Still just the first sending of block 1: the noise drew no answers and no repeats.
    QCOMPARE(link->sent.size(), 1);
    QVERIFY(complete.isEmpty());
    QVERIFY(failed.isEmpty());
    // The transfer still works after the noise.
    for (quint16 block = 1; complete.isEmpty() && block < 10; ++block)
        txn.handleDatagram(CTftpPacket::ack(block).bytes(), client, clientPort);
    // 3000 bytes are five full blocks and one of 440, so the acknowledgement of block 6 ends it,
    // well before the loop's limit of 10.
    QCOMPARE(complete.size(), 1);
}

static QByteArray errorPacket(int code, const QByteArray &message)
{
    return QByteArray::fromHex("0005") + char(code >> 8) + char(code & 0xff) + message + '\0';
}

void tst_TftpTxn::errorFromTheClientEndsTheTransferAtOnce()
{
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet", 1024), client, clientPort, server,
        writeFile(5000), link);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    txn.handleDatagram(CTftpPacket::ack(0).bytes(), client, clientPort);
    const int sent = int(link->sent.size());
    // A bootloader that has no room for the image says so; its text is the device's data.
    txn.handleDatagram(errorPacket(3, "no room\x1b[2J"), client, clientPort);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0][1].value<CTftpTxn::Error>(), CTftpTxn::PeerError);
    QCOMPARE(txn.peerErrorCode(), 3);
    QCOMPARE(txn.peerErrorMessage(), QStringLiteral("no room?[2J"));
    QVERIFY(txn.isFinished());
    // Nothing goes back, and no retransmission follows.
    txn.retransmitTo();
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    QCOMPARE(link->sent.size(), sent);
    QCOMPARE(failed.size(), 1);
}

void tst_TftpTxn::errorFromOthersChangesNothing()
{
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet"), client, clientPort, server,
        writeFile(100), link);
    QSignalSpy complete(&txn, &CTftpTxn::txnComplete);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    const int sent = int(link->sent.size());
    txn.handleDatagram(
        errorPacket(0, "stop"), QHostAddress(QStringLiteral("192.168.1.99")), clientPort);
    txn.handleDatagram(errorPacket(0, "stop"), client, clientPort + 1);
    QVERIFY(failed.isEmpty());
    // An ERROR is never answered (RFC 1350).
    QCOMPARE(link->sent.size(), sent);
    txn.handleDatagram(CTftpPacket::ack(1).bytes(), client, clientPort);
    QCOMPARE(complete.size(), 1);
}

void tst_TftpTxn::fileTooLargeForTheBlockSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<uint>("requested");
    QTest::addColumn<bool>("tooLarge");
    // Block numbers are 16 bits and ACK 65535 is never taken: 65534 blocks at most.
    QTest::newRow("65534 blocks of 512") << qint64(65534) * 512 - 1 << 0u << false;
    QTest::newRow("65535 blocks of 512") << qint64(65534) * 512 << 0u << true;
    QTest::newRow("the same with 1024") << qint64(65534) * 512 << 1024u << false;
}

void tst_TftpTxn::fileTooLargeForTheBlockSize()
{
    QFETCH(qint64, size);
    QFETCH(uint, requested);
    QFETCH(bool, tooLarge);
    const QString path = m_dir.filePath(QStringLiteral("large%1.bin").arg(++m_files));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size)); // sparse: no 32 MiB written
    }
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket::readRequest("f", "octet", requested), client, clientPort, server,
        path, link);
    QSignalSpy failed(&txn, &CTftpTxn::txnFailed);
    txn.start();
    QCOMPARE(failed.size(), tooLarge ? 1 : 0);
    if (!tooLarge)
        return;
    QCOMPARE(failed[0][1].value<CTftpTxn::Error>(), CTftpTxn::FileTooLarge);
    QCOMPARE(link->sent.size(), 1);
    QCOMPARE(link->last().errorCode(), 0);
    QCOMPARE(link->last().errorMessage(), QStringLiteral("File too large for block size 512"));
}

void tst_TftpTxn::oackAnswersUnderTheNameAsked_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("BSIZE") << QByteArray("BSIZE");
    QTest::newRow("blksize") << QByteArray("blksize");
    QTest::newRow("BlkSize") << QByteArray("BlkSize");
}

void tst_TftpTxn::oackAnswersUnderTheNameAsked()
{
    QFETCH(QByteArray, name);
    const QByteArray rrq = QByteArray::fromHex("0001") + QByteArray("f\0octet\0", 8) + name + '\0'
        + QByteArray("1468\0", 5);
    auto *link = new FakeLink;
    CTftpTxn txn(1, CTftpPacket(rrq), client, clientPort, server, writeFile(3000), link);
    txn.start();
    QCOMPARE(link->sent.size(), 1);
    QCOMPARE(
        link->sent[0].packet, QByteArray::fromHex("0006") + name + '\0' + QByteArray("1024\0", 5));
}

QTEST_GUILESS_MAIN(tst_TftpTxn)
#include "tst_tftptxn.moc"
