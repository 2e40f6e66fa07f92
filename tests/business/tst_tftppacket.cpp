/*
 * Checks the TFTP packet class in both directions: raw bytes parsed into fields, and fields
 * composed into exact wire bytes. Table-driven tests feed hand-built requests and acknowledgements
 * to the parsing constructor, where opcode 0 stands for a rejected datagram. Composed packets are
 * compared byte by byte and then parsed again, so that the two directions cannot drift apart. A
 * last test feeds pseudo-random datagrams and checks the guarantees a caller may rely on once a
 * packet is accepted.
 */
#include "tftppacket.h"

#include <QTest>

class tst_TftpPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readRequest_data();
    void readRequest();
    void ack_data();
    void ack();
    void composedBytes();
    void errorTexts_data();
    void errorTexts();
    void parsesWhatItComposes();
    void garbageNeverCrashes();
};

// Puts the two-byte read request opcode, high byte first, before the body. The body must bring its
// own NUL terminators, which lets rows leave them out on purpose.
static QByteArray rrq(const QByteArray &body)
{
    return QByteArray::fromHex("0001") + body;
}

void tst_TftpPacket::readRequest_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // An expected opcode of 0 means the request is rejected. readRequest() then stops early, so
    // the remaining columns of such a row are not compared.
    QTest::addColumn<int>("opcode");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<uint>("blockSize");
    QTest::addColumn<bool>("hasOption");

    // A one-byte array holding NUL. Appending the literal "\0" instead would add nothing, since a
    // C string ends at its first NUL.
    const QByteArray z(1, '\0');
    // Without an option the block size is 512, the TFTP default, and hasOption is what tells this
    // from an explicit 512.
    QTest::newRow("plain") << rrq("image.bin" + z + "octet" + z) << 1 << "image.bin"
                           << "octet" << 512u << false;
    QTest::newRow("BSIZE 1468") << rrq("a" + z + "octet" + z + "BSIZE" + z + "1468" + z) << 1 << "a"
                                << "octet" << 1468u << true;
    QTest::newRow("bsize 512 lower case")
        << rrq("a" + z + "octet" + z + "bsize" + z + "512" + z) << 1 << "a"
        << "octet" << 512u << true;
    // Options are name and value pairs, so the parser has to step over the unknown pair tsize/0 to
    // reach BSIZE.
    QTest::newRow("BSIZE after another option")
        << rrq("a" + z + "octet" + z + "tsize" + z + "0" + z + "BSIZE" + z + "1024" + z) << 1 << "a"
        << "octet" << 1024u << true;
    QTest::newRow("blksize, the standard name")
        << rrq("a" + z + "octet" + z + "blksize" + z + "1024" + z) << 1 << "a"
        << "octet" << 1024u << true;
    QTest::newRow("BLKSIZE upper case")
        << rrq("a" + z + "octet" + z + "BLKSIZE" + z + "1468" + z) << 1 << "a"
        << "octet" << 1468u << true;
    QTest::newRow("the first of BSIZE and blksize counts")
        << rrq("a" + z + "octet" + z + "blksize" + z + "800" + z + "BSIZE" + z + "1024" + z) << 1
        << "a"
        << "octet" << 800u << true;
    // The parser sets no practical lower limit: any positive number is reported as it stands, so a
    // caller must apply its own bounds.
    QTest::newRow("BSIZE 4 passes parsing")
        << rrq("a" + z + "octet" + z + "BSIZE" + z + "4" + z) << 1 << "a"
        << "octet" << 4u << true;
    // A block size nobody can serve is an option not given: the request is served plainly.
    QTest::newRow("BSIZE 0 ignored")
        << rrq("a" + z + "octet" + z + "BSIZE" + z + "0" + z) << 1 << "a"
        << "octet" << 512u << false;
    QTest::newRow("BSIZE text ignored")
        << rrq("a" + z + "octet" + z + "BSIZE" + z + "big" + z) << 1 << "a"
        << "octet" << 512u << false;
    QTest::newRow("blksize negative ignored")
        << rrq("a" + z + "octet" + z + "blksize" + z + "-1" + z) << 1 << "a"
        << "octet" << 512u << false;
    QTest::newRow("blksize with trailing text ignored")
        << rrq("a" + z + "octet" + z + "blksize" + z + "12abc" + z) << 1 << "a"
        << "octet" << 512u << false;
    // An unusable value does not count as the first one: blksize 0 is passed over and the later
    // BSIZE 1024 is taken.
    QTest::newRow("blksize 0, then BSIZE 1024")
        << rrq("a" + z + "octet" + z + "blksize" + z + "0" + z + "BSIZE" + z + "1024" + z) << 1
        << "a"
        << "octet" << 1024u << true;
    // A number too big for 32 bits becomes 4294967295, the largest uint, instead of wrapping to a
    // small, plausible size.
    QTest::newRow("BSIZE huge saturates")
        << rrq("a" + z + "octet" + z + "BSIZE" + z + "99999999999999" + z) << 1 << "a"
        << "octet" << 4294967295u << true;
    // A name with no value after it is dropped, and the request itself stays valid.
    QTest::newRow("BSIZE without value") << rrq("a" + z + "octet" + z + "BSIZE" + z) << 1 << "a"
                                         << "octet" << 512u << false;
    QTest::newRow("empty file name") << rrq(z + "octet" + z) << 0 << ""
                                     << "octet" << 512u << false;
    QTest::newRow("empty mode") << rrq("a" + z + z) << 0 << "a"
                                << "" << 512u << false;
    // The text runs to the end of the datagram without a NUL. It is not accepted as a mode, so the
    // whole request is rejected.
    QTest::newRow("mode unterminated") << rrq("a" + z + "octet") << 0 << "a"
                                       << "" << 512u << false;
    QTest::newRow("name unterminated") << rrq("abc") << 0 << ""
                                       << "" << 512u << false;
    QTest::newRow("WRQ ignored") << QByteArray::fromHex("0002") + "a" + z + "octet" + z << 0 << ""
                                 << "" << 512u << false;
    QTest::newRow("one byte") << QByteArray(1, '\1') << 0 << ""
                              << "" << 512u << false;
    QTest::newRow("opcode 9") << QByteArray::fromHex("0009") << 0 << ""
                              << "" << 512u << false;
}

void tst_TftpPacket::readRequest()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, opcode);
    QFETCH(QString, fileName);
    QFETCH(QString, mode);
    QFETCH(uint, blockSize);
    QFETCH(bool, hasOption);
    const CTftpPacket p(bytes);
    QCOMPARE(int(p.opcode()), opcode);
    QCOMPARE(p.isValid(), opcode != 0);
    if (opcode == 0)
        return;
    QCOMPARE(p.fileName(), fileName);
    QCOMPARE(p.mode(), mode);
    QCOMPARE(p.blockSize(), blockSize);
    QCOMPARE(p.hasBlockSizeOption(), hasOption);
}

void tst_TftpPacket::ack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("block");
    QTest::newRow("ack 0") << QByteArray::fromHex("00040000") << true << 0;
    QTest::newRow("ack 5") << QByteArray::fromHex("00040005") << true << 5;
    QTest::newRow("ack 65534") << QByteArray::fromHex("0004fffe") << true << 65534;
    // 65535 is refused as a block number, so the packet does not report itself as an Ack at all;
    // 65534 is the highest accepted.
    QTest::newRow("ack 65535") << QByteArray::fromHex("0004ffff") << false << 0;
    QTest::newRow("short ack") << QByteArray::fromHex("000400") << false << 0;
    // Bytes after the block number are ignored: 0004 0007 00 still acknowledges block 7.
    QTest::newRow("long ack") << QByteArray::fromHex("0004000700") << true << 7;
}

void tst_TftpPacket::ack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, block);
    const CTftpPacket p(bytes);
    QCOMPARE(p.opcode() == CTftpPacket::Ack, valid);
    if (valid)
        QCOMPARE(int(p.blockNumber()), block);
}

void tst_TftpPacket::composedBytes()
{
    // 258 is 0x0102, so its two bytes differ and a swapped byte order would be noticed.
    QCOMPARE(CTftpPacket::ack(258).bytes(), QByteArray::fromHex("00040102"));
    QCOMPARE(CTftpPacket::data(1, "xyz", 3).bytes(), QByteArray::fromHex("00030001") + "xyz");
    // A null pointer is allowed with length 0 and gives the bare four-byte header. TFTP needs such
    // an empty block to end a transfer whose size is an exact multiple of the block size.
    QCOMPARE(CTftpPacket::data(5, nullptr, 0).bytes(), QByteArray::fromHex("00030005"));
    // The length is explicit because the text contains NULs: 6 bytes for the name and 5 for the
    // value make 11. The literal is split because "\01" would be read as a single octal escape.
    QCOMPARE(CTftpPacket::optionAck(1024).bytes(),
        QByteArray::fromHex("0006")
            + QByteArray("BSIZE\0"
                         "1024\0",
                11));
    QCOMPARE(CTftpPacket::optionAck(512, QStringLiteral("blksize")).bytes(),
        QByteArray::fromHex("0006")
            + QByteArray("blksize\0"
                         "512\0",
                12));
    QCOMPARE(CTftpPacket::error(1).bytes(),
        QByteArray::fromHex("00050001") + QByteArray("File not found\0", 15));
    // A message of its own reaches the wire as printable ASCII only.
    QCOMPARE(CTftpPacket::error(0, QStringLiteral("too\nlarge")).bytes(),
        QByteArray::fromHex("00050000") + QByteArray("too?large\0", 10));
    QCOMPARE(CTftpPacket::readRequest(QStringLiteral("f"), QStringLiteral("octet"), 1468).bytes(),
        QByteArray::fromHex("0001")
            + QByteArray("f\0octet\0BSIZE\0"
                         "1468\0",
                19));
}

void tst_TftpPacket::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Undefined error";
    QTest::newRow("1") << 1 << "File not found";
    QTest::newRow("2") << 2 << "Access violation";
    QTest::newRow("3") << 3 << "Disk full";
    QTest::newRow("4") << 4 << "Illegal TFTP operation";
    QTest::newRow("5") << 5 << "Unknown transfer ID";
    QTest::newRow("6") << 6 << "File already exixts";
    QTest::newRow("7") << 7 << "No such user";
    // Codes outside the table, above or below, fall back to the text of code 0.
    QTest::newRow("8") << 8 << "Undefined error";
    QTest::newRow("-1") << -1 << "Undefined error";
}

void tst_TftpPacket::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(CTftpPacket::errorText(code), text);
}

void tst_TftpPacket::parsesWhatItComposes()
{
    const CTftpPacket oack(CTftpPacket::optionAck(1024).bytes());
    QCOMPARE(oack.opcode(), quint16(CTftpPacket::Oack));
    // The block size is read from an option acknowledgement as well as from a request.
    QCOMPARE(oack.blockSize(), 1024u);
    const CTftpPacket standard(CTftpPacket::optionAck(800, QStringLiteral("blksize")).bytes());
    QCOMPARE(standard.blockSize(), 800u);
    // The name is kept as it stood on the wire, so the two spellings of the option remain
    // distinguishable after parsing.
    QCOMPARE(standard.blockSizeOptionName(), QStringLiteral("blksize"));
    const CTftpPacket data(CTftpPacket::data(9, "abc", 3).bytes());
    QCOMPARE(data.blockNumber(), quint16(9));
    QCOMPARE(data.payload(), QByteArray("abc"));
    const CTftpPacket error(CTftpPacket::error(5).bytes());
    QCOMPARE(error.errorCode(), 5);
    QCOMPARE(error.errorMessage(), QStringLiteral("Unknown transfer ID"));
    // A read request opcode with nothing behind it is not a valid packet.
    QCOMPARE(CTftpPacket(QByteArray::fromHex("0001")).opcode(), quint16(0));
}

void tst_TftpPacket::garbageNeverCrashes()
{
    // Random datagrams of every opcode: parsing ends, and whatever is valid is consistent.
    quint32 seed = 99;
    // A small linear congruential generator with a fixed seed, so a failing round repeats on every
    // run. The low 8 bits are dropped because they have short periods.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 39, which includes datagrams too short to hold an opcode.
        QByteArray bytes(int(next() % 40), '\0');
        // About a quarter of the bytes are forced to NUL, so that terminated strings turn up often
        // enough to get past the first checks.
        for (char &c : bytes)
            c = char(next() % 4 == 0 ? 0 : next());
        // The opcode is forced into 0 to 7; fully random leading bytes would seldom form a known
        // one, and the parsing behind it would hardly be reached.
        if (bytes.size() >= 2) {
            bytes[0] = 0;
            bytes[1] = char(next() % 8);
        }
        const CTftpPacket p(bytes);
        // An accepted request has a file name, a mode and a non-zero block size, so a caller may
        // divide by that size.
        if (p.opcode() == CTftpPacket::Rrq) {
            QVERIFY(!p.fileName().isEmpty());
            QVERIFY(!p.mode().isEmpty());
            QVERIFY(p.blockSize() > 0);
        }
        if (p.opcode() == CTftpPacket::Ack)
            QVERIFY(p.blockNumber() != 65535);
    }
}

// Parsing and composing work on byte arrays alone, so no application object or event loop is
// needed.
QTEST_APPLESS_MAIN(tst_TftpPacket)
#include "tst_tftppacket.moc"
