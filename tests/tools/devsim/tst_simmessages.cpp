/*
 * Checks the emulator's messages, images and BOOTP requests byte by byte, without a network. The
 * request tests feed CSimRequest datagrams written by hand and then ones built by the host's
 * CMdapRequest; the reply tests go the other way, comparing CSimReply's bytes and then handing its
 * output to CMdapReply. Images are built by CSimImage, compared at fixed offsets, and then damaged
 * one way at a time for CSimImage::check(). The tests share no state, so each can run alone.
 */
#include "mdapreply.h"
#include "mdaprequest.h"
#include "simbootloader.h"
#include "simimage.h"
#include "simreply.h"
#include "simrequest.h"

#include <QTest>

// The emulator's side of the message format, against byte vectors written out here, and
// against the host's message classes in both directions.
class tst_SimMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a _data slot first and then runs the slot of the same name once per row.
    void checksumVectors_data();
    void checksumVectors();
    void parsesRequest();
    void badRequests_data();
    void badRequests();
    void hostRequestsParse();
    void replyBytes();
    void replyParsesOnHost();
    void cutsContent();
    void imageHeaderBytes();
    void imageChecks_data();
    void imageChecks();
    void bootpRequestBytes();
};

void tst_SimMessages::checksumVectors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sum");
    // The checksum is the XOR of the characters as two hex digits: 0x61 ^ 0x62 = 0x03, and 0x03 ^
    // 0x63 = 0x60.
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("60");
    QTest::newRow("empty") << QString() << QStringLiteral("00");
    QTest::newRow("search") << QStringLiteral("ANT-SEARCH MDAP/1.1\r\n") << QStringLiteral("46");
}

void tst_SimMessages::checksumVectors()
{
    QFETCH(QString, text);
    QFETCH(QString, sum);
    QCOMPARE(CSimRequest::checksum(text), sum);
}

void tst_SimMessages::parsesRequest()
{
    // Mixes forms the parser has to accept: a RESEND- prefix on the method, a header name in lower
    // case, a blank after the colon, and DONE behind the sequence number. What follows the empty
    // line is the piece.
    const QByteArray body = "RESEND-REPLY-EXEC-CLI MDAP/1.2\r\nCLI-CMD:config list\r\n"
                            "seq-nr: 3 DONE\r\nTO-ANT:NV1\r\n\r\npiece";
    // The checksum covers everything before it, the piece included, and follows without a
    // separator, so a datagram's last two characters are not content.
    const CSimRequest r(body + CSimRequest::checksum(QString::fromLatin1(body)).toLatin1());
    QVERIFY2(r.isValid(), qPrintable(CSimRequest::resultText(r.result())));
    QCOMPARE(r.method(), int(CSimRequest::ExecCli));
    // Versions are plain integers here: 1.2 becomes 12.
    QCOMPARE(r.version(), 12);
    QVERIFY(r.isResend());
    QCOMPARE(r.header(QStringLiteral("cli-cmd")), QStringLiteral("config list"));
    QCOMPARE(r.seqNr(), 3);
    QVERIFY(r.isDone());
    QCOMPARE(r.piece(), QStringLiteral("piece"));
}

void tst_SimMessages::badRequests_data()
{
    QTest::addColumn<QByteArray>("body");
    // With this set, badRequests() appends a matching checksum, so the datagram passes that stage
    // and the result shows which later stage refused it.
    QTest::addColumn<bool>("fixChecksum");
    QTest::addColumn<int>("result");
    QTest::newRow("empty") << QByteArray() << false << int(CSimRequest::NotText);
    QTest::newRow("lower-case checksum")
        << QByteArray("abc\r\n0a") << false << int(CSimRequest::BadChecksum);
    QTest::newRow("reply") << QByteArray("REPLY-INFO MDAP/1.1\r\n") << true
                           << int(CSimRequest::IsReply);
    QTest::newRow("unknown method")
        << QByteArray("FETCH MDAP/1.1\r\n") << true << int(CSimRequest::BadStartLine);
    QTest::newRow("version 0.9") << QByteArray("INFO MDAP/0.9\r\n") << true
                                 << int(CSimRequest::BadStartLine);
    QTest::newRow("short version")
        << QByteArray("INFO MDAP/1\r\n") << true << int(CSimRequest::BadStartLine);
    QTest::newRow("header without colon")
        << QByteArray("INFO MDAP/1.1\r\nSEQ-NR 1\r\n") << true << int(CSimRequest::BadHeaderLine);
    QTest::newRow("only blanks") << QByteArray("\r\n\r\n") << true
                                 << int(CSimRequest::BadStartLine);
    // The length is given because the data starts with a zero byte; read as a C string it would be
    // empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\x01\x02", 4) << true
                            << int(CSimRequest::BadStartLine);
}

void tst_SimMessages::badRequests()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fixChecksum);
    QFETCH(int, result);
    const QByteArray dg
        = fixChecksum ? body + CSimRequest::checksum(QString::fromLatin1(body)).toLatin1() : body;
    const CSimRequest r(dg);
    QCOMPARE(int(r.result()), result);
    QVERIFY(!r.isValid());
}

// What the host builds, the device reads: every piece of a long upload, in order.
void tst_SimMessages::hostRequestsParse()
{
    CMdapRequest req(CMdapHeader::UploadFile, 12);
    req.setToAnt(QStringLiteral("NVSIM0001"));
    req.setCredentials(QStringLiteral("admin"), QStringLiteral("pw"));
    // Too long for one piece, so the upload takes two. An even number of equal characters XORs to
    // 0, so checksum(text) is "00" and the joined pieces come to 2002 characters.
    const QString text(2000, QLatin1Char('q'));
    req.setUploadContent(QStringLiteral("user.ini"), text);
    QString joined;
    for (int seq = 1; seq <= 2; ++seq) {
        const CSimRequest r(req.toDatagram(0, seq).toLatin1());
        QVERIFY2(r.isValid(), qPrintable(CSimRequest::resultText(r.result())));
        QCOMPARE(r.method(), int(CSimRequest::UploadFile));
        QCOMPARE(r.seqNr(), seq);
        // DONE marks the last piece and the file name travels with the first one alone, while the
        // password is repeated in both.
        QCOMPARE(r.isDone(), seq == 2);
        QCOMPARE(r.hasHeader(QStringLiteral("FILE-NAME")), seq == 1);
        QCOMPARE(r.header(QStringLiteral("USER-PWD")), QStringLiteral("pw"));
        joined += r.piece();
    }
    // The content carries a checksum of its own, sent as the end of the last piece, besides the
    // one that closes each datagram.
    QCOMPARE(joined, text + CSimRequest::checksum(text));
}

void tst_SimMessages::replyBytes()
{
    CSimReply reply(CSimRequest::DownloadFile, 11);
    // Set before ANT-ID but expected after it: the headers come out sorted by name, not in the
    // order of the calls.
    reply.setHeader(QStringLiteral("TO-HOST"), QStringLiteral("10.0.0.1:4000"));
    reply.setHeader(QStringLiteral("ANT-ID"), QStringLiteral("X1"));
    reply.setSeqNr(2, true);
    reply.setPiece(QStringLiteral("data"));
    const QByteArray body = "REPLY-DOWNLOAD-FILE MDAP/1.1\r\nANT-ID:X1\r\nSEQ-NR:2 DONE\r\n"
                            "TO-HOST:10.0.0.1:4000\r\n\r\ndata";
    // Computed by a separate loop, so that an error in CSimRequest::checksum() cannot cancel
    // itself out.
    uint x = 0;
    for (char c : body)
        x ^= uchar(c);
    // Padding keeps a small sum at two digits: 5 is written as "05".
    QCOMPARE(reply.toDatagram(), body + QByteArray::number(x, 16).rightJustified(2, '0').toUpper());
}

void tst_SimMessages::replyParsesOnHost()
{
    CSimReply reply(CSimRequest::Info, 12);
    reply.setHeader(QStringLiteral("ANT-ID"), QStringLiteral("NV7"));
    reply.setHeader(QStringLiteral("TO-HOST"), QStringLiteral("192.168.1.2:5555"));
    // A sequence number of -1 is what the host reads back as the status UnAuthorized.
    reply.setSeqNr(-1, false);
    const CMdapReply parsed(QString::fromLatin1(reply.toDatagram()));
    QVERIFY(parsed.isValid());
    QCOMPARE(parsed.method(), int(CMdapHeader::Info));
    QCOMPARE(parsed.mdapVersion(), 12);
    QCOMPARE(parsed.status(), int(CMdapReply::UnAuthorized));
    QCOMPARE(parsed.toHostPort(), 5555);
    QCOMPARE(parsed.antId(), QStringLiteral("NV7"));
}

void tst_SimMessages::cutsContent()
{
    const QString content(2500, QLatin1Char('z'));
    // At version 12 a piece holds 1016 characters, so 2500 are cut into 1016, 1016 and 468;
    // version 10 allows 344.
    const QStringList p11 = CSimReply::cut(content, 12);
    QCOMPARE(p11.size(), 3);
    QCOMPARE(p11.at(0).size(), 1016);
    QCOMPARE(p11.at(2).size(), 2500 - 2032);
    const QStringList p10 = CSimReply::cut(content, 10);
    QCOMPARE(p10.at(0).size(), 344);
    QCOMPARE(p10.join(QString()), content);
    // Empty content gives no piece at all, not one empty piece.
    QVERIFY(CSimReply::cut(QString(), 11).isEmpty());
}

void tst_SimMessages::imageHeaderBytes()
{
    CSimImage img;
    img.setBoard(QStringLiteral("NVR4410B"));
    img.setVersion(QStringLiteral("5.2.0.8.1"));
    img.setConfigVersion(QStringLiteral("1.2.3"));
    img.setVariant(QStringLiteral("AB"));
    img.setDataSize(100);
    QString error;
    const QByteArray a = img.build(&error);
    QVERIFY2(!a.isEmpty(), qPrintable(error));
    QCOMPARE(a.left(4), QByteArray("BLI1"));
    // The data size is stored with the high byte first: 100 is 00 00 00 64.
    QCOMPARE(a.mid(4, 4), QByteArray::fromHex("00000064"));
    QCOMPARE(a.mid(12, 8), QByteArray("NVR4410B"));
    // Each number of the version takes one byte: 5.2.0.8.1 becomes 05 02 00 08 01.
    QCOMPARE(a.mid(20, 5), QByteArray::fromHex("0502000801"));
    // char may be signed, so each byte is cast before it is shifted or compared; otherwise 0xff
    // would count as -1.
    const int tagLength = (quint8(a.at(30)) << 8) | quint8(a.at(31));
    QCOMPARE(tagLength, 41);
    QCOMPARE(quint8(a.at(32)), quint8(1));
    QCOMPARE(quint8(a.at(38)), quint8(4));
    // The literal is split because "\x03AB" would be read as one long hex escape.
    QCOMPARE(a.mid(39, 5),
        QByteArray("\x01\x02\x03"
                   "AB",
            5));
    // The tags fill 41 bytes from offset 32, so offset 72 is the last of them and holds the end
    // mark; the data follows at 73.
    QCOMPARE(quint8(a.at(32 + 40)), quint8(255));
    QCOMPARE(a.size(), 32 + 41 + 100);
}

void tst_SimMessages::imageChecks_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("board");
    QTest::addColumn<bool>("ok");
    CSimImage img;
    img.setBoard(QStringLiteral("NVR4410B"));
    img.setVersion(QStringLiteral("5.2.0.8.1"));
    img.setVariant(QStringLiteral("AA"));
    img.setDataSize(64);
    QString error;
    const QByteArray good = img.build(&error);
    QTest::newRow("good") << good << QStringLiteral("NVR4410B") << true;
    QTest::newRow("other board") << good << QStringLiteral("NVR4410C") << false;
    // One data byte less than the header announces.
    QTest::newRow("cut short") << good.left(good.size() - 1) << QStringLiteral("NVR4410B") << false;
    // One byte short of the 32 that come before the tags.
    QTest::newRow("header only") << good.left(31) << QStringLiteral("NVR4410B") << false;
    // Assigning shares the bytes and the first write makes a copy, so good stays intact for the
    // later rows.
    QByteArray cookie = good;
    cookie[3] = '2';
    QTest::newRow("cookie") << cookie << QStringLiteral("NVR4410B") << false;
    QByteArray tag = good;
    tag[32] = char(7);
    QTest::newRow("unknown tag") << tag << QStringLiteral("NVR4410B") << false;
    QTest::newRow("empty") << QByteArray() << QStringLiteral("NVR4410B") << false;
    QTest::newRow("garbage") << QByteArray(500, char(0xff)) << QStringLiteral("NVR4410B") << false;
}

void tst_SimMessages::imageChecks()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, board);
    QFETCH(bool, ok);
    const CSimImage::Check c = CSimImage::check(image, board);
    QVERIFY2(c.ok == ok, qPrintable(c.reason));
    // The expected values are those set in imageChecks_data(); both places have to change
    // together.
    if (ok) {
        QCOMPARE(c.version, QStringLiteral("5.2.0.8.1"));
        QCOMPARE(c.variant, QStringLiteral("AA"));
    }
}

void tst_SimMessages::bootpRequestBytes()
{
    const QByteArray p = CSimBootLoader::buildRequest(0x01020304, 7,
        QByteArray::fromHex("001122334455"), QStringLiteral("NVR4410B"), QStringLiteral("ID1"),
        0x01, QStringLiteral("5.2.0.8.1"), QStringLiteral("1.4.2"), 0x0123);
    // 236 bytes of fixed fields and a vendor area of 64.
    QCOMPARE(p.size(), 300);
    // Request, Ethernet, address length 6, no hops; then the transaction number 01020304, 7
    // seconds as 0007, and the broadcast flag 8000.
    QCOMPARE(p.left(12).toHex(), QByteArray("010106000102030400078000"));
    // The address field is 16 bytes wide; the 6 bytes of the hardware address are padded with
    // zeros.
    QCOMPARE(p.mid(28, 16).toHex(), QByteArray("00112233445500000000000000000000"));
    QCOMPARE(p.mid(108, 9), QByteArray("NVR4410B\0", 9));
    const QByteArray v = p.mid(236, 64);
    QCOMPARE(v.left(4).toHex(), QByteArray("63825363"));
    // Vendor option 43 with 55 bytes of data. Behind the 4-byte cookie and the option's code and
    // length, the data runs from offset 6 to 60, so the end mark stands at 61.
    QCOMPARE(quint8(v.at(4)), quint8(43));
    QCOMPARE(quint8(v.at(5)), quint8(55));
    QCOMPARE(v.mid(6, 2), QByteArray("NV"));
    QCOMPARE(quint8(v.at(4 + 2 + 55)), quint8(255));
    // Without a build the bootloader reports 255 in the build's first byte.
    const QByteArray nobuild = CSimBootLoader::buildRequest(1, 0, QByteArray(6, '\0'),
        QStringLiteral("B"), QStringLiteral("I"), 4, QString(), QStringLiteral("1.0.0"), 0);
    // The sum is offset 287. Its first two terms, 242, lead past the cookie, code and length to
    // the option's data; the rest steps through that data.
    QCOMPARE(quint8(nobuild.at(236 + 6 + 2 + 3 + 4 + 2 + 17 + 3 + 13 + 1)), quint8(255));
}

QTEST_GUILESS_MAIN(tst_SimMessages)
#include "tst_simmessages.moc"
