// Tables, checksum and Base64 of the message format.

#include "mdapheader.h"
#include "mdapreply.h"

#include <QTest>

#include <cstring>

// Pins the exact results of the helpers that the message format rests on: checksum, method names,
// status texts and Base64. The table-driven tests come in pairs, where the slot ending in _data
// fills columns and Qt Test then runs its partner once per row, fetching the values by column
// name. The Base64 tests first send data through encoder and decoder together, then try each one
// alone at the edges of its buffer and with bad input. No state is kept in the class, so the tests
// can run in any order.
class tst_MdapHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksum_data();
    void checksum();
    void methodNames_data();
    void methodNames();
    void unknownMethodsWarn();
    void statusTexts_data();
    void statusTexts();
    void statusFromSeqNr_data();
    void statusFromSeqNr();

    void base64RoundTrip_data();
    void base64RoundTrip();
    void base64RandomRoundTrip();
    void base64EncodeRoom();
    void base64EncodeRejectsNull();
    void base64DecodeFailures_data();
    void base64DecodeFailures();
    void base64DecodeRoom();
    void base64DecodeSkipsLineBreaksAndStopsAtPadding();
};

void tst_MdapHeader::checksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("60");
    QTest::newRow("empty") << QString() << QStringLiteral("00");
    QTest::newRow("search line") << QStringLiteral("ANT-SEARCH MDAP/1.1\r\n")
                                 << QStringLiteral("46");
    // Value 5 must give two digits, "05", because a receiver takes a fixed two characters off the
    // end.
    QTest::newRow("one char, leading zero") << QStringLiteral("\x05") << QStringLiteral("05");
    QTest::newRow("high byte") << QString(QChar(0xe9)) << QStringLiteral("E9");
    // Only the low eight bits of a character count.
    QTest::newRow("beyond latin-1") << QString(QChar(0x20ac)) << QStringLiteral("AC");
    // The checksum is an exclusive or, so equal characters cancel: 0x7a ^ 0x7a = 0. In the "abc"
    // row, 0x61 ^ 0x62 ^ 0x63 = 0x60.
    QTest::newRow("pair cancels") << QStringLiteral("zz") << QStringLiteral("00");
}

void tst_MdapHeader::checksum()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(mdapChecksum(text), expected);
}

void tst_MdapHeader::methodNames_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("name");
    QTest::newRow("INFO") << int(CMdapHeader::Info) << QStringLiteral("INFO");
    QTest::newRow("ANT-SEARCH") << int(CMdapHeader::AntSearch) << QStringLiteral("ANT-SEARCH");
    QTest::newRow("EXEC-CLI") << int(CMdapHeader::ExecCli) << QStringLiteral("EXEC-CLI");
    QTest::newRow("DOWNLOAD-FILE")
        << int(CMdapHeader::DownloadFile) << QStringLiteral("DOWNLOAD-FILE");
    QTest::newRow("UPLOAD-FILE") << int(CMdapHeader::UploadFile) << QStringLiteral("UPLOAD-FILE");
    QTest::newRow("GET-HTTP") << int(CMdapHeader::GetHttp) << QStringLiteral("GET-HTTP");
    QTest::newRow("EXEC-SOAP") << int(CMdapHeader::ExecSoap) << QStringLiteral("EXEC-SOAP");
}

void tst_MdapHeader::methodNames()
{
    QFETCH(int, method);
    QFETCH(QString, name);
    // Zero is kept out of the range because methodFromName returns it for an unknown name.
    QCOMPARE(method >= 1 && method <= 7, true);
    QCOMPARE(methodName(method), name);
    QCOMPARE(methodFromName(name), method);
}

void tst_MdapHeader::unknownMethodsWarn()
{
    // An expected message has to be announced before the call that logs it. The test also fails if
    // the message never comes, so this checks the warning as well as the result.
    QTest::ignoreMessage(QtWarningMsg, "Invalid method#: '0'");
    QVERIFY(methodName(0).isNull());
    QTest::ignoreMessage(QtWarningMsg, "Invalid method#: '8'");
    QVERIFY(methodName(8).isNull());
    // Names match exactly: neither lower case nor the trailing blank tried below is forgiven.
    QTest::ignoreMessage(QtWarningMsg, "Invalid method: 'info'");
    QCOMPARE(methodFromName(QStringLiteral("info")), 0);
    QTest::ignoreMessage(QtWarningMsg, "Invalid method: 'INFO '");
    QCOMPARE(methodFromName(QStringLiteral("INFO ")), 0);
    // A peer's text reaches the log only in printable form.
    QTest::ignoreMessage(QtWarningMsg, "Invalid method: 'A?B'");
    QCOMPARE(methodFromName(QStringLiteral("A\nB")), 0);
}

void tst_MdapHeader::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    const char *texts[] = {"NoError", "UnAuthorized", "Aborted", "Invalid ", "DeviceError",
        "InvalidSequence", "InvalidContent", "FileOpenError", "FileAccessError", "NoMoreDataError",
        "UknownError", "FeatureNotSupported", "UknownError"};
    for (int i = 0; i < 13; ++i)
        QTest::addRow("%d", i) << i << QString::fromLatin1(texts[i]);
    // Numbers on either side of the table, 13 and -1, must yield a text and not read outside the
    // array.
    QTest::newRow("13") << 13 << QStringLiteral("UknownError");
    QTest::newRow("-1") << -1 << QStringLiteral("UknownError");
}

void tst_MdapHeader::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(statusText(status), text);
}

void tst_MdapHeader::statusFromSeqNr_data()
{
    QTest::addColumn<int>("seqNr");
    QTest::addColumn<int>("status");
    // Zero and above mean no error, and -1 to -7 map to 1 to 7. Then -8 and -9 fall back on 4 and
    // 6, so from -10 on the status is the negated number less two, as in -12 to 10. Below -14 it
    // stays at 12.
    const int table[][2]
        = {{5, 0}, {0, 0}, {-1, 1}, {-2, 2}, {-3, 3}, {-4, 4}, {-5, 5}, {-6, 6}, {-7, 7}, {-8, 4},
            {-9, 6}, {-10, 8}, {-11, 9}, {-12, 10}, {-13, 11}, {-14, 12}, {-1000, 12}};
    for (const auto &row : table)
        QTest::addRow("%d", row[0]) << row[0] << row[1];
}

void tst_MdapHeader::statusFromSeqNr()
{
    QFETCH(int, seqNr);
    QFETCH(int, status);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside the class.
    QCOMPARE(::statusFromSeqNr(seqNr), status);
}

void tst_MdapHeader::base64RoundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x80", 4) << QByteArray("AP/+gA==");
}

void tst_MdapHeader::base64RoundTrip()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, encoded);

    // Empty input is passed as a real address with length zero, so that the encoder's null check
    // plays no part in this row.
    static const uchar nothing = 0;
    const uchar *in = data.isEmpty() ? &nothing : reinterpret_cast<const uchar *>(data.constData());
    // Four characters per full group of three bytes, four more for a started group, and one for
    // the closing zero. "foob" has 4 bytes: 4 * 1 + 1 + 4 = 9, for 8 characters and the zero.
    const int room = 4 * (data.size() / 3) + 1 + (data.size() % 3 ? 4 : 0);
    QByteArray out(room, '#');
    QVERIFY(base64Encode(in, data.size(), out.data(), room));
    QCOMPARE(QByteArray(out.constData()), encoded);
    QCOMPARE(out.at(encoded.size()), '\0');

    if (data.isEmpty())
        return; // an empty text does not decode
    QByteArray back(64, '#');
    // The length goes both ways: it holds the room in the buffer before the call and the number of
    // decoded bytes after it.
    uint length = back.size();
    QVERIFY(base64Decode(encoded.constData(), back.data(), &length));
    QCOMPARE(int(length), data.size());
    QCOMPARE(back.left(length), data);
}

void tst_MdapHeader::base64RandomRoundTrip()
{
    QByteArray data;
    for (int n = 1; n < 200; ++n) {
        // The data grows by one byte per pass, so every remainder of a division by three comes up
        // again and again. As 37 is odd, no byte value repeats within the 199 steps.
        data.append(char((n * 37 + 11) & 0xff));
        const int room = 4 * (n / 3) + 1 + (n % 3 ? 4 : 0);
        QByteArray text(room, '\0');
        QVERIFY(
            base64Encode(reinterpret_cast<const uchar *>(data.constData()), n, text.data(), room));
        // Qt's own encoder is the reference here, so an error shared by our encoder and decoder
        // would still show.
        QCOMPARE(QByteArray(text.constData()), data.toBase64());
        QByteArray back(n, '\0');
        // Exactly n bytes of room must do; the decoder may not ask for space to hold the padding.
        uint length = n;
        QVERIFY2(
            base64Decode(text.constData(), back.data(), &length), qPrintable(QString::number(n)));
        QCOMPARE(back, data);
        QCOMPARE(int(length), n);
    }
}

void tst_MdapHeader::base64EncodeRoom()
{
    const uchar data[] = {1, 2, 3, 4};
    char out[16];
    // 4 * (4 / 3) + 1 + 4 = 9 bytes, the last for the zero.
    QVERIFY(!base64Encode(data, 4, out, 8));
    QVERIFY(base64Encode(data, 4, out, 9));
    QCOMPARE(QByteArray(out), QByteArray("AQIDBA=="));
    // Three bytes fill one group without padding, so 4 * 1 + 1 = 5 bytes are needed. Four would
    // hold the text but not the zero.
    QVERIFY(!base64Encode(data, 3, out, 4));
    QVERIFY(base64Encode(data, 3, out, 5));
    QCOMPARE(QByteArray(out), QByteArray("AQID"));
}

void tst_MdapHeader::base64EncodeRejectsNull()
{
    const uchar data[] = {1};
    char out[16];
    QVERIFY(!base64Encode(nullptr, 1, out, sizeof out));
    QVERIFY(!base64Encode(data, 1, nullptr, sizeof out));
    QVERIFY(!base64Encode(data, -1, out, sizeof out));
}

void tst_MdapHeader::base64DecodeFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("only line breaks") << QByteArray("\r\n\r\n");
    QTest::newRow("padding first") << QByteArray("=AAA");
    // One character carries only six bits, too few for a byte, so padding may not follow it.
    QTest::newRow("padding after one char") << QByteArray("Q===");
    QTest::newRow("padding after full group") << QByteArray("Zm9v=");
    QTest::newRow("padding after full group and one") << QByteArray("Zm9vY=");
    QTest::newRow("bad char") << QByteArray("Zm9v!m9v");
    // Only line breaks are skipped; a blank inside the text is an error.
    QTest::newRow("blank") << QByteArray("Zm9 v");
    QTest::newRow("url alphabet") << QByteArray("Zm-_");
    // Where char is signed, this byte is -23, which must not be used as a table index.
    QTest::newRow("high byte") << QByteArray("Zm9\xe9");
    QTest::newRow("lone last char") << QByteArray("Zm9vY");
}

void tst_MdapHeader::base64DecodeFailures()
{
    QFETCH(QByteArray, text);
    char out[64];
    memset(out, '#', sizeof out);
    uint length = sizeof out;
    QVERIFY(!base64Decode(text.constData(), out, &length));
    // A failed call leaves the caller's length as it was.
    QCOMPARE(length, uint(sizeof out));
}

void tst_MdapHeader::base64DecodeRoom()
{
    char out[8];
    memset(out, '#', sizeof out);
    // Eight characters without padding decode to six bytes, so five is one short.
    uint length = 5;
    QVERIFY(!base64Decode("Zm9vYmFy", out, &length));
    QCOMPARE(length, 5u);
    QCOMPARE(out[0], '#'); // nothing written when the room is short
    length = 6;
    QVERIFY(base64Decode("Zm9vYmFy", out, &length));
    QCOMPARE(length, 6u);
    QCOMPARE(QByteArray(out, 6), QByteArray("foobar"));
    // The decoder adds no closing zero, so callers have to go by the length.
    QCOMPARE(out[6], '#');

    // The length is still 6, enough for the three bytes of "Zm9v", so only the null pointer can
    // make these calls fail.
    QVERIFY(!base64Decode(nullptr, out, &length));
    QVERIFY(!base64Decode("Zm9v", nullptr, &length));
    QVERIFY(!base64Decode("Zm9v", out, nullptr));
}

void tst_MdapHeader::base64DecodeSkipsLineBreaksAndStopsAtPadding()
{
    char out[32];
    uint length = sizeof out;
    // The breaks also fall inside the second group, so the bits gathered so far must survive a
    // skipped character.
    QVERIFY(base64Decode("Zm9v\r\nYm\nFy\r", out, &length));
    QCOMPARE(QByteArray(out, length), QByteArray("foobar"));

    length = sizeof out;
    // Padding ends the text, and the valid group after it is ignored without an error.
    QVERIFY(base64Decode("Zg==Zm9v", out, &length));
    QCOMPARE(QByteArray(out, length), QByteArray("f"));

    length = sizeof out;
    QVERIFY(base64Decode("Zm8=", out, &length));
    QCOMPARE(QByteArray(out, length), QByteArray("fo"));

    // Unpadded final group: its bytes are kept, not dropped.
    length = sizeof out;
    // Three left-over characters hold 18 bits, which is two bytes and two spare bits. A single
    // left-over one fails, as "Zm9vY" does in the failure table.
    QVERIFY(base64Decode("Zm9vYmE", out, &length));
    QCOMPARE(QByteArray(out, length), QByteArray("fooba"));
}

// Supplies main with a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_MdapHeader)
#include "tst_mdapheader.moc"
