// Request datagrams, byte for byte.

#include "mdaprequest.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Folds the low byte of each character into one by XOR and prints two upper-case hex digits, so
// the result is two characters wide and an empty text gives "00". A changed bit in the text
// changes the same bit of the sum: going from MDAP/1.1 to MDAP/1.0 in searchDatagram turns 46 into
// 47.
QString xorChecksum(const QString &text)
{
    uint sum = 0;
    for (QChar c : text)
        sum ^= c.unicode() & 0xff;
    return QString::asprintf("%02X", sum);
}

// Repeats a to z by position, so text cut at a wrong offset shows up in a comparison. The second
// piece of an upload starts at 1016, and 1016 % 26 is 2, so it begins with 'c' where the text
// itself begins with 'a'.
QString filler(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

// The datagram split into start line, header lines and content, checking the trailing checksum.
struct Parts
{
    QString startLine;
    QStringList headers;
    QString content;
    bool hasBlankLine = false;
    bool checksumOk = false;
};

// Needs a datagram whose start line ends in CR LF; without a line end the list would be empty when
// takeFirst() runs. A wrong checksum is reported in checksumOk and does not stop the split.
Parts split(const QString &dgram)
{
    Parts parts;
    // The checksum covers the text before its own two digits, so they come off first; otherwise
    // they would end up in the content or as an extra line.
    const QString body = dgram.left(dgram.size() - 2);
    parts.checksumOk = dgram.right(2) == xorChecksum(body);
    const qsizetype blank = body.indexOf(QLatin1String("\r\n\r\n"));
    QString head = body;
    if (blank >= 0) {
        parts.hasBlankLine = true;
        // Keeps the first CR LF of the blank line, so the head ends in a line end just as a
        // datagram without content does and one removeLast() serves both. In "S\r\nH:1\r\n\r\nx"
        // blank is 6: the head is the first 8 characters and the content starts at 10.
        head = body.left(blank + 2);
        parts.content = body.mid(blank + 4);
    }
    QStringList lines = head.split(QLatin1String("\r\n"));
    lines.removeLast(); // after the final CR LF
    parts.startLine = lines.takeFirst();
    parts.headers = lines;
    return parts;
}

} // namespace

// Qt Test runs the private slots in this order; where a slot has a partner ending in _data, that
// is called first and the slot is repeated for its rows. The tests build their own requests, so
// they share no state and can run alone or in another order.
class tst_MdapRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void searchDatagram_data();
    void searchDatagram();
    void infoWithoutContent();
    void headersInNameOrder();
    void headerNamesCaseInsensitive();
    void credentials_data();
    void credentials();
    void uploadInTwoPieces();
    void repeatedPieceIsTheSame();
    void version10Pieces();
    void resendPrefix();
    void argumentOnlyInFirstDatagram_data();
    void argumentOnlyInFirstDatagram();
    void uploadData();
    void uploadDataEmpty();
    void encBase64OnlyForFileTransfers();
    void settersOfOtherMethodsWarn();
    void argument();
    void limits_data();
    void limits();
    void overlongDatagramWarns();
    void unexpectedSeqNrWarns();
    void latin1Content();
    void copiesAreIndependent();
};

// Before the first datagram currentSeqNr() is -1 while seqNr() is 0; infoWithoutContent sees both
// at 1 after toDatagram(). The version is written without its point, so the default of 11 stands
// for MDAP/1.1.
void tst_MdapRequest::defaults()
{
    CMdapRequest request;
    QCOMPARE(request.method(), 0);
    QCOMPARE(request.mdapVersion(), 11);
    QCOMPARE(request.chunkOffset(), 0);
    QCOMPARE(request.chunkLength(), 0);
    QCOMPARE(request.currentSeqNr(), -1);
    QCOMPARE(request.status(), 0);
    QVERIFY(request.content().isEmpty());
    QCOMPARE(request.seqNr(), 0);

    CMdapRequest exec(CMdapHeader::ExecCli, 10);
    QCOMPARE(exec.method(), int(CMdapHeader::ExecCli));
    QCOMPARE(exec.mdapVersion(), 10);
}

void tst_MdapRequest::searchDatagram_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1.1") << 11 << QStringLiteral("ANT-SEARCH MDAP/1.1\r\n46");
    QTest::newRow("1.0") << 10 << QStringLiteral("ANT-SEARCH MDAP/1.0\r\n47");
}

void tst_MdapRequest::searchDatagram()
{
    QFETCH(int, version);
    QFETCH(QString, expected);
    CMdapRequest search(CMdapHeader::AntSearch, version);
    QCOMPARE(search.toDatagram(0, 1), expected);
    QVERIFY2(!search.hasHeader(QStringLiteral("SEQ-NR")), "a search carries no sequence number");
    // A nonzero first argument changes the start line of EXEC-CLI in resendPrefix, but a search
    // has to come out unchanged.
    QCOMPARE(search.toDatagram(3, 1), expected);
}

// Without content there is no blank line and no DONE after the sequence number; the checksum
// directly follows the CR LF of the last header.
void tst_MdapRequest::infoWithoutContent()
{
    CMdapRequest info(CMdapHeader::Info);
    info.setToAnt(QStringLiteral("ANT1"));
    QCOMPARE(
        info.toDatagram(0, 1), QStringLiteral("INFO MDAP/1.1\r\nSEQ-NR:1\r\nTO-ANT:ANT1\r\n70"));
    QCOMPARE(info.currentSeqNr(), 1);
    QCOMPARE(info.seqNr(), 1);
}

// The credentials are set first, yet TO-ANT must precede USER-ID: names decide the order, and the
// SEQ-NR that toDatagram() adds is sorted in with them. The whole text is compared because the
// checksum cannot reveal swapped lines, XOR being the same in any order.
void tst_MdapRequest::headersInNameOrder()
{
    CMdapRequest info(CMdapHeader::Info);
    info.setCredentials(QStringLiteral("admin"), QStringLiteral("secret"));
    info.setToAnt(QStringLiteral("ANT1"));
    QCOMPARE(info.toDatagram(0, 1),
        QStringLiteral("INFO MDAP/1.1\r\nSEQ-NR:1\r\nTO-ANT:ANT1\r\nUSER-ID:admin\r\n"
                       "USER-PWD:secret\r\n47"));
}

void tst_MdapRequest::headerNamesCaseInsensitive()
{
    CMdapRequest request(CMdapHeader::Info);
    request.setHeader(QStringLiteral("x-Thing"), QStringLiteral("1"));
    QVERIFY(request.hasHeader(QStringLiteral("X-THING")));
    QCOMPARE(request.header(QStringLiteral("X-thing")), QStringLiteral("1"));
    // Another spelling of the name must replace the value, not add a second entry. firstKey() is
    // compared exactly, so headers() has to give the name in upper case although it was first set
    // as "x-Thing".
    request.setHeader(QStringLiteral("X-THING"), QStringLiteral("2"));
    QCOMPARE(request.headers().size(), 1);
    QCOMPARE(request.headers().firstKey(), QStringLiteral("X-THING"));
    QCOMPARE(request.header(QStringLiteral("x-thing")), QStringLiteral("2"));
    // The size is checked again after this lookup because one that inserted an empty entry would
    // add a header line to the datagram.
    QVERIFY(request.header(QStringLiteral("absent")).isEmpty());
    QCOMPARE(request.headers().size(), 1);
    request.removeHeader(QStringLiteral("x-thing"));
    QVERIFY(!request.hasHeader(QStringLiteral("X-THING")));
}

// The password decides: when it is empty neither header is set, even with a user name, while a
// password without a user gives USER-PWD alone.
void tst_MdapRequest::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("hasUser");
    QTest::addColumn<bool>("hasPassword");
    QTest::newRow("both") << "admin"
                          << "pw" << true << true;
    QTest::newRow("no password") << "admin"
                                 << "" << false << false;
    QTest::newRow("no user") << ""
                             << "pw" << false << true;
    QTest::newRow("neither") << ""
                             << "" << false << false;
}

void tst_MdapRequest::credentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, hasUser);
    QFETCH(bool, hasPassword);
    CMdapRequest info(CMdapHeader::Info);
    info.setCredentials(user, password);
    QCOMPARE(info.hasHeader(QStringLiteral("USER-ID")), hasUser);
    QCOMPARE(info.hasHeader(QStringLiteral("USER-PWD")), hasPassword);
    if (hasPassword)
        QCOMPARE(info.header(QStringLiteral("USER-PWD")), password);
}

void tst_MdapRequest::uploadInTwoPieces()
{
    // 1998 characters and the two of the content checksum make a content of 2000.
    const QString text = filler(1998);
    CMdapRequest upload(CMdapHeader::UploadFile);
    upload.setToAnt(QStringLiteral("ANT1"));
    upload.setUploadContent(QStringLiteral("user.ini"), text);
    // This checksum is separate from the datagram's. It is appended once to the whole text and cut
    // up with it, so its two digits travel at the end of the last piece.
    QCOMPARE(upload.content(), text + xorChecksum(text));
    QCOMPARE(upload.content().size(), 2000);

    const QString first = upload.toDatagram(0, 1);
    Parts one = split(first);
    QVERIFY(one.checksumOk);
    QCOMPARE(one.startLine, QStringLiteral("UPLOAD-FILE MDAP/1.1"));
    QCOMPARE(one.headers,
        QStringList({QStringLiteral("FILE-NAME:user.ini"), QStringLiteral("SEQ-NR:1"),
            QStringLiteral("TO-ANT:ANT1")}));
    // A full piece holds 1016 characters although limits_data expects a maxChunkLength() of 1024,
    // which leaves 2000 - 1016 = 984 for the second. Another piece size would change these numbers
    // and the offsets in repeatedPieceIsTheSame.
    QCOMPARE(one.content.size(), 1016);
    QCOMPARE(one.content, upload.content().left(1016));
    QCOMPARE(upload.chunkOffset(), 0);
    QCOMPARE(upload.chunkLength(), 1016);
    QVERIFY(first.size() <= upload.maxMdapDatagramLength());

    const QString second = upload.toDatagram(0, 2);
    Parts two = split(second);
    QVERIFY(two.checksumOk);
    QCOMPARE(two.startLine, QStringLiteral("UPLOAD-FILE MDAP/1.1"));
    // DONE goes with the piece that reaches the end of the content, here 1016 + 984 = 2000.
    QCOMPARE(
        two.headers, QStringList({QStringLiteral("SEQ-NR:2 DONE"), QStringLiteral("TO-ANT:ANT1")}));
    QCOMPARE(two.content.size(), 984);
    QCOMPARE(one.content + two.content, upload.content());
    QCOMPARE(upload.chunkOffset(), 1016);
    QCOMPARE(upload.currentSeqNr(), 2);
    // The stored header still holds the file name; only the datagram leaves it out.
    QCOMPARE(upload.header(QStringLiteral("FILE-NAME")), QStringLiteral("user.ini"));

    // Starting over gives the first datagram again.
    QCOMPARE(upload.toDatagram(0, 1), first);
}

// Asking for a number again must not move the offset on: the repeated number 2 still reads at
// 1016, and number 3 starts at 2 * 1016 = 2032. The content is 3000 + 2 characters, so 970 are
// left for the third piece.
void tst_MdapRequest::repeatedPieceIsTheSame()
{
    CMdapRequest upload(CMdapHeader::UploadFile);
    upload.setUploadContent(QStringLiteral("f"), filler(3000));
    // Number 1 has to be requested first, since skipping ahead raises the warning seen in
    // unexpectedSeqNrWarns.
    upload.toDatagram(0, 1);
    const QString second = upload.toDatagram(0, 2);
    QCOMPARE(upload.toDatagram(0, 2), second);
    QCOMPARE(upload.chunkOffset(), 1016);
    const QString third = upload.toDatagram(0, 3);
    QCOMPARE(upload.chunkOffset(), 2032);
    QCOMPARE(upload.chunkLength(), 3002 - 2032);
    QVERIFY(third.contains(QLatin1String("SEQ-NR:3 DONE\r\n")));
    QVERIFY(!second.contains(QLatin1String("DONE")));
}

void tst_MdapRequest::version10Pieces()
{
    const QString text = filler(698); // content of 700
    CMdapRequest upload(CMdapHeader::UploadFile, 10);
    upload.setUploadContent(QStringLiteral("f"), text);
    QString joined;
    QList<int> lengths;
    for (int seq = 1; seq <= 3; ++seq) {
        const QString dgram = upload.toDatagram(0, seq);
        QVERIFY2(dgram.size() <= 500, qPrintable(QString::number(dgram.size())));
        const Parts parts = split(dgram);
        QVERIFY(parts.checksumOk);
        QCOMPARE(parts.startLine, QStringLiteral("UPLOAD-FILE MDAP/1.0"));
        // Comparing with seq == 3 tests both directions: DONE is present in the third datagram and
        // absent from the first two.
        QCOMPARE(parts.headers.contains(QStringLiteral("SEQ-NR:%1 DONE").arg(seq)), seq == 3);
        lengths << parts.content.size();
        joined += parts.content;
    }
    // A full piece of version 1.0 is 344 characters, so 700 splits into 344 + 344 + 12.
    QCOMPARE(lengths, QList<int>({344, 344, 12}));
    QCOMPARE(joined, upload.content());
}

// The prefix needs three things together: the method EXEC-CLI, a nonzero first argument and
// sequence number 1. The checks after the first drop one of them at a time.
void tst_MdapRequest::resendPrefix()
{
    CMdapRequest exec(CMdapHeader::ExecCli);
    exec.setToAnt(QStringLiteral("ANT1"));
    exec.setCliCommand(QStringLiteral("system info"));
    QCOMPARE(exec.toDatagram(1, 1),
        QStringLiteral("RESEND-REPLY-EXEC-CLI MDAP/1.1\r\nCLI-CMD:system info\r\nSEQ-NR:1\r\n"
                       "TO-ANT:ANT1\r\n60"));
    QVERIFY(exec.toDatagram(0, 1).startsWith(QLatin1String("EXEC-CLI MDAP/1.1\r\n")));
    QVERIFY(exec.toDatagram(2, 1).startsWith(QLatin1String("RESEND-REPLY-EXEC-CLI MDAP/1.1\r\n")));
    // Only the first datagram of EXEC-CLI carries the prefix.
    QVERIFY(exec.toDatagram(2, 2).startsWith(QLatin1String("EXEC-CLI MDAP/1.1\r\n")));

    CMdapRequest info(CMdapHeader::Info);
    QVERIFY(info.toDatagram(1, 1).startsWith(QLatin1String("INFO MDAP/1.1\r\n")));
}

void tst_MdapRequest::argumentOnlyInFirstDatagram_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("argumentHeader");
    QTest::newRow("EXEC-CLI") << int(CMdapHeader::ExecCli) << "CLI-CMD";
    QTest::newRow("DOWNLOAD-FILE") << int(CMdapHeader::DownloadFile) << "FILE-NAME";
    QTest::newRow("UPLOAD-FILE") << int(CMdapHeader::UploadFile) << "FILE-NAME";
    QTest::newRow("GET-HTTP") << int(CMdapHeader::GetHttp) << "FILE-NAME";
    QTest::newRow("EXEC-SOAP") << int(CMdapHeader::ExecSoap) << "SOAPACTION";
}

void tst_MdapRequest::argumentOnlyInFirstDatagram()
{
    QFETCH(int, method);
    QFETCH(QString, argumentHeader);
    CMdapRequest request(method);
    // The header is set by name, not through the setter of the method, so one body serves all
    // rows. OTHER is the control: it must survive in the second datagram, which shows that just
    // the argument line is dropped.
    request.setHeader(argumentHeader, QStringLiteral("arg"));
    request.setHeader(QStringLiteral("OTHER"), QStringLiteral("x"));
    const QString line = argumentHeader + QLatin1String(":arg\r\n");
    QVERIFY(request.toDatagram(0, 1).contains(line));
    const QString second = request.toDatagram(0, 2);
    QVERIFY(!second.contains(line));
    QVERIFY(second.contains(QLatin1String("OTHER:x\r\n")));
    // A repeat of the first datagram carries it again.
    QVERIFY(request.toDatagram(0, 1).contains(line));
}

void tst_MdapRequest::uploadData()
{
    CMdapRequest upload(CMdapHeader::UploadFile);
    // The length is passed because the first byte is zero and a plain C string would end there.
    // The bits of 00 01 ff form the groups 0, 0, 7 and 63, which are "AAH/" in base64.
    upload.setUploadData(QStringLiteral("lang.bin"), QByteArray("\x00\x01\xff", 3));
    QCOMPARE(upload.header(QStringLiteral("FILE-NAME")), QStringLiteral("lang.bin"));
    QCOMPARE(upload.header(QStringLiteral("ENC-BASE64")), QStringLiteral("1"));
    // The content checksum is taken over the encoded text, not the raw bytes: the two 'A' cancel
    // out and 0x48 ^ 0x2f is 0x67, so the content is "AAH/67".
    QCOMPARE(upload.content(), QStringLiteral("AAH/") + xorChecksum(QStringLiteral("AAH/")));
    const QString dgram = upload.toDatagram(0, 1);
    QVERIFY(dgram.contains(QLatin1String("ENC-BASE64:1\r\n")));
    QVERIFY(dgram.contains(QLatin1String("SEQ-NR:1 DONE\r\n")));
}

// Empty data is treated as a failed encoding: the message takes the place of the file content,
// with its own checksum, and ENC-BASE64 is not set for this plain text.
void tst_MdapRequest::uploadDataEmpty()
{
    CMdapRequest upload(CMdapHeader::UploadFile);
    upload.setUploadData(QStringLiteral("lang.bin"), QByteArray());
    const QString failed = QStringLiteral("base64 encoding of file content failed");
    QCOMPARE(upload.content(), failed + xorChecksum(failed));
    QVERIFY(!upload.hasHeader(QStringLiteral("ENC-BASE64")));
}

void tst_MdapRequest::encBase64OnlyForFileTransfers()
{
    CMdapRequest download(CMdapHeader::DownloadFile);
    download.setEncBase64(true);
    QCOMPARE(download.header(QStringLiteral("ENC-BASE64")), QStringLiteral("1"));
    // Switching off removes the header; it does not store a "0".
    download.setEncBase64(false);
    QVERIFY(!download.hasHeader(QStringLiteral("ENC-BASE64")));

    CMdapRequest info(CMdapHeader::Info);
    info.setEncBase64(true); // ignored without a warning
    QVERIFY(!info.hasHeader(QStringLiteral("ENC-BASE64")));
}

void tst_MdapRequest::settersOfOtherMethodsWarn()
{
    // The line number is matched as any digits, so edits to mdaprequest.cpp do not break the test,
    // while the condition text and the file name stay pinned.
    const QRegularExpression assertion(
        QStringLiteral("^ASSERT: \"FALSE\" in .*mdaprequest\\.cpp \\(\\d+\\)$"));
    CMdapRequest info(CMdapHeader::Info);
    // ignoreMessage() covers one message and fails the test if that message does not come, so it
    // is repeated before each call that warns. The assertion does not abort, which lets the checks
    // below confirm that nothing was stored.
    QTest::ignoreMessage(QtWarningMsg, assertion);
    info.setCliCommand(QStringLiteral("reboot"));
    QTest::ignoreMessage(QtWarningMsg, assertion);
    info.setFileName(QStringLiteral("f"));
    QTest::ignoreMessage(QtWarningMsg, assertion);
    info.setUploadContent(QStringLiteral("f"), QStringLiteral("x"));
    QTest::ignoreMessage(QtWarningMsg, assertion);
    info.setUploadData(QStringLiteral("f"), QByteArray("x"));
    QTest::ignoreMessage(QtWarningMsg, assertion);
    info.setSoapAction(QStringLiteral("a"), QStringLiteral("b"));
    QVERIFY(info.headers().isEmpty());
    QVERIFY(info.content().isEmpty());

    CMdapRequest upload(CMdapHeader::UploadFile);
    QTest::ignoreMessage(QtWarningMsg, assertion);
    upload.setFileName(QStringLiteral("f")); // file name of an upload comes with its content
    QVERIFY(!upload.hasHeader(QStringLiteral("FILE-NAME")));

    CMdapRequest http(CMdapHeader::GetHttp);
    http.setFileName(QStringLiteral("/index.html"));
    QCOMPARE(http.header(QStringLiteral("FILE-NAME")), QStringLiteral("/index.html"));
}

void tst_MdapRequest::argument()
{
    CMdapRequest exec(CMdapHeader::ExecCli);
    exec.setCliCommand(QStringLiteral("software upgrade"));
    QCOMPARE(exec.argument(), QStringLiteral("software upgrade"));

    CMdapRequest soap(CMdapHeader::ExecSoap);
    soap.setSoapAction(QStringLiteral("urn:x#Get"), QStringLiteral("<e/>"));
    QCOMPARE(soap.argument(), QStringLiteral("urn:x#Get"));
    QCOMPARE(soap.content(), QStringLiteral("<e/>") + xorChecksum(QStringLiteral("<e/>")));

    // For a download argument() stays empty although a file name was set, unlike the command and
    // the SOAP action above.
    CMdapRequest download(CMdapHeader::DownloadFile);
    download.setFileName(QStringLiteral("user.ini"));
    QVERIFY(download.argument().isEmpty());
}

// Versions 1.1 and 1.2 share the same size limits, and 1.0 has smaller ones. The timeout count
// follows the method: INFO has 10 in both versions. At 500 ms each, the 30 of an upload add up to
// 15 s and the 6 of a download to 3 s.
void tst_MdapRequest::limits_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("datagram");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("timeouts");
    QTest::newRow("INFO 1.1") << int(CMdapHeader::Info) << 11 << 1470 << 1024 << 10;
    QTest::newRow("INFO 1.0") << int(CMdapHeader::Info) << 10 << 500 << 350 << 10;
    QTest::newRow("EXEC-CLI") << int(CMdapHeader::ExecCli) << 11 << 1470 << 1024 << 16;
    QTest::newRow("EXEC-SOAP") << int(CMdapHeader::ExecSoap) << 11 << 1470 << 1024 << 20;
    QTest::newRow("UPLOAD-FILE") << int(CMdapHeader::UploadFile) << 11 << 1470 << 1024 << 30;
    QTest::newRow("DOWNLOAD-FILE") << int(CMdapHeader::DownloadFile) << 11 << 1470 << 1024 << 6;
    QTest::newRow("GET-HTTP 1.2") << int(CMdapHeader::GetHttp) << 12 << 1470 << 1024 << 6;
    QTest::newRow("ANT-SEARCH") << int(CMdapHeader::AntSearch) << 11 << 1470 << 1024 << 6;
}

void tst_MdapRequest::limits()
{
    QFETCH(int, method);
    QFETCH(int, version);
    QFETCH(int, datagram);
    QFETCH(int, chunk);
    QFETCH(int, timeouts);
    CMdapRequest request(method, version);
    QCOMPARE(request.maxMdapDatagramLength(), datagram);
    QCOMPARE(request.maxChunkLength(), chunk);
    QCOMPARE(request.replyTimeoutMs(), 500);
    QCOMPARE(request.maxReplyTimeouts(), timeouts);
}

void tst_MdapRequest::overlongDatagramWarns()
{
    CMdapRequest exec(CMdapHeader::ExecCli, 10);
    // The command travels in a header, and headers are not split into pieces as content is, so 600
    // characters exceed the 500 allowed for version 1.0.
    exec.setCliCommand(filler(600));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(
            QStringLiteral("^ASSERT: \"dgram.length\\(\\) <= maxMdapDatagramLength\\(\\)\" in ")));
    const QString dgram = exec.toDatagram(0, 1);
    QVERIFY2(dgram.size() > 600, "the datagram is returned all the same");
}

void tst_MdapRequest::unexpectedSeqNrWarns()
{
    CMdapRequest upload(CMdapHeader::UploadFile);
    upload.setUploadContent(QStringLiteral("f"), filler(3000));
    upload.toDatagram(0, 1);
    // Going from 1 to 3 warns, yet the request still takes over the number 3. The pattern covers
    // just the start of the message and leaves the condition text open.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: ")));
    upload.toDatagram(0, 3);
    QCOMPARE(upload.currentSeqNr(), 3);
}

void tst_MdapRequest::latin1Content()
{
    const QString text = QStringLiteral("caf") + QChar(0xe9);
    CMdapRequest upload(CMdapHeader::UploadFile);
    upload.setUploadContent(QStringLiteral("f"), text);
    const QString dgram = upload.toDatagram(0, 1);
    const QByteArray bytes = dgram.toLatin1();
    // Latin-1 turns a character up to 0xff into one byte, so the length in characters is also the
    // length in bytes. In UTF-8 the 0xe9 would take two bytes and this check would fail.
    QCOMPARE(bytes.size(), dgram.size());
    QVERIFY(bytes.contains("caf\xe9"));
    uint sum = 0;
    // The cast matters where char is signed: 0xe9 would widen to 0xffffffe9 and spoil the upper
    // bits of sum.
    for (int i = 0; i < bytes.size() - 2; ++i)
        sum ^= uchar(bytes.at(i));
    // number() gives lower-case digits without a leading zero, so the result is raised to upper
    // case and padded to match the "%02X" form.
    QCOMPARE(bytes.right(2), QByteArray::number(sum, 16).toUpper().rightJustified(2, '0'));
}

void tst_MdapRequest::copiesAreIndependent()
{
    CMdapRequest upload(CMdapHeader::UploadFile);
    upload.setUploadContent(QStringLiteral("f"), filler(3000));
    upload.toDatagram(0, 1);
    // Copied between the first and second datagram, so the copy must keep number 1 and offset 0
    // while the original moves on, and must not see the header added afterwards.
    CMdapRequest copy = upload;
    upload.toDatagram(0, 2);
    upload.setToAnt(QStringLiteral("X"));
    QCOMPARE(copy.currentSeqNr(), 1);
    QCOMPARE(copy.chunkOffset(), 0);
    QVERIFY(!copy.hasHeader(QStringLiteral("TO-ANT")));
    QCOMPARE(upload.currentSeqNr(), 2);
}

// Starts the tests without a GUI, so no display is needed. The moc include after it has to stay
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(tst_MdapRequest)
#include "tst_mdaprequest.moc"
