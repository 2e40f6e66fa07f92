// Parsing reply datagrams: every validity rule, and bad input that must not hurt.

#include "mdapreassembly.h"
#include "mdapreply.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Works out the checksum without calling mdapChecksum, so a mistake in that function cannot hide
// by being made on both sides of a comparison. The result is always two upper-case digits: "A"
// gives "41", and "!!!!" gives "00" because equal characters cancel in pairs.
QString xorChecksum(const QString &text)
{
    uint sum = 0;
    for (QChar c : text)
        sum ^= c.unicode() & 0xff;
    return QString::asprintf("%02X", sum);
}

// Appends the checksum right behind the body with no separator. It covers everything before it,
// line breaks included, so a body has to be complete before it is sealed.
QString sealed(const QString &body)
{
    return body + xorChecksum(body);
}

// Kept without its checksum, so that rows can seal it, leave it bare or give it a wrong ending.
const QString goodInfo = QStringLiteral("REPLY-INFO MDAP/1.1\r\nANT-ID:A1\r\nSEQ-NR:1 DONE\r\n"
                                        "TO-HOST:10.0.0.1:4000\r\n");

} // namespace

// Feeds text to CMdapReply, whose constructor does the parsing, and then reads the outcome through
// the getters. Most bodies pass through sealed() first, since a wrong checksum would stop the
// parser before it reached the rule under test. The reassembly tests at the end deal with
// CMdapReassembly, which joins content that arrives in several pieces and checks it as a whole.
class tst_MdapReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void parse_data();
    void parse();
    void unknownMethodInvalid();
    void content();
    void headersTrimmedAndCaseInsensitive();
    void toHost_data();
    void toHost();
    void encBase64();
    void builtReplyParsesBack();
    void malformedDropped_data();
    void malformedDropped();
    void randomBytesDropped();
    void reassemblyFinishes_data();
    void reassemblyFinishes();
    void reassemblyCapsLength();
    void reassemblyCapsPieces();
};

void tst_MdapReply::defaults()
{
    CMdapReply reply;
    QVERIFY(!reply.isValid());
    QCOMPARE(reply.method(), 0);
    // The version is held as ten times the major number plus the minor one, so 11 stands for
    // MDAP/1.1. It is also what remains when no version could be read.
    QCOMPARE(reply.mdapVersion(), 11);
    QCOMPARE(reply.status(), 0);
    // Without a SEQ-NR header a reply counts as the last one, so a single-datagram answer needs no
    // DONE mark.
    QVERIFY(reply.isLast());
}

// The columns seqNr, status and last are compared for valid rows only; in invalid rows they are
// mere fillers. Method and version are compared in every row and show how far the parser got
// before it gave up.
void tst_MdapReply::parse_data()
{
    QTest::addColumn<QString>("datagram");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("seqNr");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("last");

    QTest::newRow("good") << sealed(goodInfo) << true << 1 << 11 << 1 << 0 << true;
    QTest::newRow("upper-case checksum") << QStringLiteral("REPLY-INFO MDAP/1.1\r\nANT-ID:A2\r\n7A")
                                         << true << 1 << 11 << 0 << 0 << true;
    // The digits are compared as text, so lower case fails though the number is the same. Method 0
    // shows that the checksum is tested before the start line is used.
    QTest::newRow("lower-case checksum") << QStringLiteral("REPLY-INFO MDAP/1.1\r\nANT-ID:A2\r\n7a")
                                         << false << 0 << 11 << 0 << 0 << true;
    QTest::newRow("wrong checksum")
        << goodInfo + QStringLiteral("00") << false << 0 << 11 << 1 << 0 << true;
    QTest::newRow("no checksum") << goodInfo << false << 0 << 11 << 1 << 0 << true;
    // One malformed header line spoils the whole reply, even though the start line was read and
    // the method is known.
    QTest::newRow("line without colon")
        << sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nANT-ID:A1\r\nGARBAGE\r\nSEQ-NR:1\r\n"))
        << false << 1 << 11 << 0 << 0 << true;
    QTest::newRow("MDAP/1.0") << sealed(QStringLiteral("REPLY-INFO MDAP/1.0\r\nANT-ID:A1\r\n"))
                              << true << 1 << 10 << 0 << 0 << true;
    QTest::newRow("MDAP/1.2") << sealed(QStringLiteral("REPLY-EXEC-CLI MDAP/1.2\r\n")) << true << 3
                              << 12 << 0 << 0 << true;
    // The version is read and stored as 9, yet the reply is refused. The lowest version accepted
    // in these rows is 1.0, stored as 10.
    QTest::newRow("MDAP/0.9") << sealed(QStringLiteral("REPLY-INFO MDAP/0.9\r\nANT-ID:A1\r\n"))
                              << false << 1 << 9 << 0 << 0 << true;
    // A version without a minor number is not completed to 1.0: the default 11 stays and the reply
    // is invalid.
    QTest::newRow("MDAP/1") << sealed(QStringLiteral("REPLY-INFO MDAP/1\r\nANT-ID:A1\r\n")) << false
                            << 1 << 11 << 0 << 0 << true;
    QTest::newRow("MDAP/x.1") << sealed(QStringLiteral("REPLY-INFO MDAP/x.1\r\n")) << false << 1
                              << 11 << 0 << 0 << true;
    QTest::newRow("MDAP/1,1") << sealed(QStringLiteral("REPLY-INFO MDAP/1,1\r\n")) << false << 1
                              << 11 << 0 << 0 << true;
    QTest::newRow("mdap/1.1") << sealed(QStringLiteral("REPLY-INFO mdap/1.1\r\n")) << false << 1
                              << 11 << 0 << 0 << true;
    QTest::newRow("no version") << sealed(QStringLiteral("REPLY-INFO\r\nANT-ID:A1\r\n")) << false
                                << 1 << 11 << 0 << 0 << true;
    // Several blanks count as one separator, and words after the version are ignored. SEQ-NR is
    // present without DONE, so more pieces are to follow.
    QTest::newRow("extra words and blanks")
        << sealed(QStringLiteral("REPLY-INFO    MDAP/1.1  extra words\r\nSEQ-NR:2\r\n")) << true
        << 1 << 11 << 2 << 0 << false;
    QTest::newRow("lower-case prefix")
        << sealed(QStringLiteral("reply-INFO MDAP/1.1\r\n")) << false << 0 << 11 << 0 << 0 << true;
    QTest::newRow("request, not reply")
        << sealed(QStringLiteral("INFO MDAP/1.1\r\n")) << false << 0 << 11 << 0 << 0 << true;
    QTest::newRow("SEQ-NR:3 DONE")
        << sealed(QStringLiteral("REPLY-DOWNLOAD-FILE MDAP/1.1\r\nSEQ-NR:3 DONE\r\n")) << true << 4
        << 11 << 3 << 0 << true;
    QTest::newRow("SEQ-NR:2") << sealed(
        QStringLiteral("REPLY-DOWNLOAD-FILE MDAP/1.1\r\nSEQ-NR:2\r\n"))
                              << true << 4 << 11 << 2 << 0 << false;
    // DONE is matched in upper case only. The number is still read, but the reply does not count
    // as the last.
    QTest::newRow("SEQ-NR done lower-case")
        << sealed(QStringLiteral("REPLY-DOWNLOAD-FILE MDAP/1.1\r\nSEQ-NR:2 done\r\n")) << true << 4
        << 11 << 2 << 0 << false;
    // A negative number reports an error and takes the place of a sequence number. The reply
    // itself is still valid, so callers must look at status() as well as isValid(). Here -12 maps
    // to status 10.
    QTest::newRow("SEQ-NR:-12") << sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nSEQ-NR:-12\r\n"))
                                << true << 1 << 11 << -12 << 10 << false;
    QTest::newRow("SEQ-NR:-1") << sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nSEQ-NR:-1\r\n"))
                               << true << 1 << 11 << -1 << 1 << false;
    QTest::newRow("SEQ-NR:-99") << sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nSEQ-NR:-99\r\n"))
                                << true << 1 << 11 << -99 << 12 << false;
    // An empty SEQ-NR reads as 0 but is not the same as a missing one: the header is there without
    // DONE, so isLast() is false.
    QTest::newRow("SEQ-NR empty") << sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nSEQ-NR:\r\n"))
                                  << true << 1 << 11 << 0 << 0 << false;
    // A number too large for int is held at the lowest int and does not wrap round. That value has
    // no positive counterpart, so a status mapping that negated it before testing the range would
    // overflow.
    QTest::newRow("SEQ-NR huge") << sealed(
        QStringLiteral("REPLY-INFO MDAP/1.1\r\nSEQ-NR:-99999999999999999999\r\n"))
                                 << true << 1 << 11 << INT_MIN << 12 << false;
    QTest::newRow("lower-case seq-nr")
        << sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nseq-nr:5 DONE\r\n")) << true << 1 << 11
        << 5 << 0 << true;
    // The REPLY- prefix must open the datagram; a blank line in front of it is not skipped.
    QTest::newRow("empty lines and outer blanks")
        << sealed(QStringLiteral("  \r\nREPLY-INFO MDAP/1.1\r\n\r\n")) << false << 0 << 11 << 0 << 0
        << true;
    // A line of nothing but blanks after the headers is not taken for a header that lacks its
    // colon.
    QTest::newRow("surrounding white space in head")
        << sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nSEQ-NR:4\r\n   \r\n")) << true << 1 << 11
        << 4 << 0 << false;
}

void tst_MdapReply::parse()
{
    QFETCH(QString, datagram);
    QFETCH(bool, valid);
    QFETCH(int, method);
    QFETCH(int, version);
    QFETCH(int, seqNr);
    QFETCH(int, status);
    QFETCH(bool, last);

    const CMdapReply reply(datagram);
    QCOMPARE(reply.isValid(), valid);
    QCOMPARE(reply.method(), method);
    QCOMPARE(reply.mdapVersion(), version);
    // The getters for sequence and status are held to a promise only when the reply is valid.
    if (valid) {
        QCOMPARE(reply.seqNr(), seqNr);
        QCOMPARE(reply.status(), status);
        QCOMPARE(reply.isLast(), last);
    }
    if (status == 10)
        QCOMPARE(statusText(reply.status()), QStringLiteral("UknownError"));
}

void tst_MdapReply::unknownMethodInvalid()
{
    // Must come before the reply is built, because the constructor already parses and logs the
    // warning.
    QTest::ignoreMessage(QtWarningMsg, "Invalid method: 'REBOOT'");
    const CMdapReply reply(sealed(QStringLiteral("REPLY-REBOOT MDAP/1.1\r\n")));
    QVERIFY(!reply.isValid());
    QCOMPARE(reply.method(), 0);
    // The start line stays readable after a failed parse, so a caller can still report what was
    // received.
    QCOMPARE(reply.startLineText(), QStringLiteral("REPLY-REBOOT MDAP/1.1"));
}

void tst_MdapReply::content()
{
    // The first empty line ends the headers, and later ones belong to the content. The content
    // keeps its own final line break but not the two checksum digits behind it.
    const CMdapReply reply(sealed(QStringLiteral(
        "REPLY-DOWNLOAD-FILE MDAP/1.1\r\nSEQ-NR:1\r\n\r\nline one\r\n\r\nline two\r\n")));
    QVERIFY(reply.isValid());
    QCOMPARE(reply.content(), QStringLiteral("line one\r\n\r\nline two\r\n"));
    // startLine() includes the line break, while startLineText(), used in the test above, leaves
    // it out.
    QCOMPARE(reply.startLine(), QStringLiteral("REPLY-DOWNLOAD-FILE MDAP/1.1\r\n"));
    QCOMPARE(reply.headerLines(), QStringLiteral("SEQ-NR:1\r\n"));

    const CMdapReply bare(sealed(QStringLiteral("REPLY-INFO MDAP/1.1\r\nSEQ-NR:1\r\n")));
    QVERIFY(bare.isValid());
    QVERIFY(bare.content().isEmpty());
}

void tst_MdapReply::headersTrimmedAndCaseInsensitive()
{
    // Blanks around names and values are dropped, but the one inside "ANT 7" stays. Only the first
    // colon separates, so "x:y" survives as a value.
    const CMdapReply reply(sealed(
        QStringLiteral("REPLY-ANT-SEARCH MDAP/1.1\r\n ant-id :  ANT 7  \r\nAnt-Name:x:y\r\n")));
    QVERIFY(reply.isValid());
    QCOMPARE(reply.method(), int(CMdapHeader::AntSearch));
    QCOMPARE(reply.antId(), QStringLiteral("ANT 7"));
    QCOMPARE(reply.header(QStringLiteral("ANT-NAME")), QStringLiteral("x:y"));
    QCOMPARE(reply.headers().keys(), QStringList({"ANT-ID", "ANT-NAME"}));
    // The lines are built anew from the stored headers, with names in upper case and in sorted
    // order, so they need not match the received text.
    QCOMPARE(reply.headerLines(), QStringLiteral("ANT-ID:ANT 7\r\nANT-NAME:x:y\r\n"));
}

void tst_MdapReply::toHost_data()
{
    QTest::addColumn<QString>("toHost");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("address and port") << "10.0.0.1:4000"
                                      << "10.0.0.1" << 4000;
    QTest::newRow("address only") << "192.168.1.2"
                                  << "192.168.1.2" << 0;
    // Reading the port stops at the first character that is not a digit, so "12ab" gives 12.
    QTest::newRow("port junk") << "10.0.0.1:12ab"
                               << "10.0.0.1" << 12;
    // The port is returned as an int and not cut to 16 bits, which would turn 69536 into the
    // plausible 4000. A caller has to check the range before using it.
    QTest::newRow("port too big") << "10.0.0.1:69536"
                                  << "10.0.0.1" << 69536;
    // A host name is not looked up: the address stays null while the port is still read.
    QTest::newRow("not an address") << "devicehost:12"
                                    << "" << 12;
    // The first colon is taken as the separator, so an IPv6 address yields neither address nor
    // port.
    QTest::newRow("ipv6") << "::1"
                          << "" << 0;
    QTest::newRow("absent") << ""
                            << "" << 0;
}

void tst_MdapReply::toHost()
{
    QFETCH(QString, toHost);
    QFETCH(QString, address);
    QFETCH(int, port);
    QString body = QStringLiteral("REPLY-INFO MDAP/1.1\r\n");
    // An empty column stands for a missing header, not for a header with an empty value.
    if (!toHost.isEmpty())
        body += QStringLiteral("TO-HOST:") + toHost + QStringLiteral("\r\n");
    const CMdapReply reply(sealed(body));
    QVERIFY(reply.isValid());
    QCOMPARE(reply.toHostAddress().isNull(), address.isEmpty());
    if (!address.isEmpty())
        QCOMPARE(reply.toHostAddress(), QHostAddress(address));
    QCOMPARE(reply.toHostPort(), port);
}

void tst_MdapReply::encBase64()
{
    // Only the presence of the header counts; even the value 0 switches Base64 on.
    const CMdapReply with(
        sealed(QStringLiteral("REPLY-DOWNLOAD-FILE MDAP/1.1\r\nENC-BASE64:0\r\n")));
    QVERIFY(with.isValid());
    QVERIFY(with.isEncBase64());
    const CMdapReply without(sealed(QStringLiteral("REPLY-DOWNLOAD-FILE MDAP/1.1\r\n")));
    QVERIFY(!without.isEncBase64());
}

void tst_MdapReply::builtReplyParsesBack()
{
    // The second argument is the version in the same form as mdapVersion() returns it, so 10 is
    // written as MDAP/1.0.
    CMdapReply built(CMdapHeader::DownloadFile, 10);
    // The name is given in lower case and set first, yet it must come out in upper case and behind
    // ANT-ID, since headers are written in sorted order.
    built.setHeader(QStringLiteral("seq-nr"), QStringLiteral("2 DONE"));
    built.setHeader(QStringLiteral("ANT-ID"), QStringLiteral("A9"));
    built.setContent(QStringLiteral("payload"));
    const QString dgram = built.toDatagram();
    // No line break stands between the payload and the checksum, so the parser has to cut exactly
    // two characters off the end to get the content back.
    QCOMPARE(dgram,
        sealed(QStringLiteral(
            "REPLY-DOWNLOAD-FILE MDAP/1.0\r\nANT-ID:A9\r\nSEQ-NR:2 DONE\r\n\r\npayload")));
    const CMdapReply parsed(dgram);
    QVERIFY(parsed.isValid());
    QCOMPARE(parsed.mdapVersion(), 10);
    QCOMPARE(parsed.seqNr(), 2);
    QVERIFY(parsed.isLast());
    QCOMPARE(parsed.content(), QStringLiteral("payload"));
}

void tst_MdapReply::malformedDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = sealed(goodInfo).toLatin1();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("R");
    QTest::newRow("prefix only") << QByteArray("REPLY-");
    QTest::newRow("prefix and checksum") << QByteArray("REPLY-05");
    // The sealed text has 72 characters, and the cuts run 1, 8, 15 up to 71. The last one loses
    // just one checksum digit, and none of them leaves the text whole.
    for (int n = 1; n < good.size(); n += 7)
        QTest::addRow("truncated to %d", n) << good.left(n);
    QTest::newRow("checksum chopped") << good.chopped(1);
    QTest::newRow("utf-8 text") << QByteArray(
        "REPLY-INFO MDAP/1.1\r\nANT-ID:\xc3\xa9\xe2\x82\xac\r\n");
    static const char withNuls[] = "REPLY-INFO\0MDAP/1.1\r\n\0\0";
    // The size is passed because a QByteArray made from the bare pointer would end at the first
    // zero byte. One is taken off for the zero that the compiler adds to the literal.
    QTest::newRow("nul bytes") << QByteArray(withNuls, sizeof withNuls - 1);
    // The filler brings each of these rows to 8192 bytes: 6 + 8186 here and 21 + 8171 for the
    // colons. Each one strains a different step, such as splitting at colons or at line breaks.
    QTest::newRow("8192 bytes") << QByteArray("REPLY-") + QByteArray(8186, 'x');
    QTest::newRow("8192 colons") << QByteArray("REPLY-INFO MDAP/1.1\r\n") + QByteArray(8171, ':');
    QTest::newRow("8192 line breaks") << QByteArray("REPLY-") + QByteArray(8186, '\n');
    QTest::newRow("only blanks") << QByteArray(100, ' ');
    QTest::newRow("all 0xff") << QByteArray(8192, '\xff');
}

void tst_MdapReply::malformedDropped()
{
    QFETCH(QByteArray, bytes);
    QLoggingCategory::setFilterRules(QStringLiteral("nerovia.net.mdap.warning=false"));
    // Latin-1 maps each byte to the character of the same value, so arbitrary bytes reach the
    // parser without loss.
    const CMdapReply reply(QString::fromLatin1(bytes));
    // Reset before the check, because a failing QVERIFY2 leaves the function at once and would
    // keep the warnings switched off for later tests.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY2(!reply.isValid(), bytes.left(40).constData());
}

void tst_MdapReply::randomBytesDropped()
{
    // Random bodies behind a good start line, sealed with a correct checksum, so that the parser
    // gets past its first checks. Valid results must still make sense.
    QLoggingCategory::setFilterRules(QStringLiteral("nerovia.net.mdap.warning=false"));
    // A fixed seed gives the same datagrams on every run, so a failure can be repeated.
    QRandomGenerator random(4711);
    int valid = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes(int(random.bounded(1, 1600)), '\0');
        for (char &c : bytes)
            c = char(random.bounded(256));
        // A third of the texts get the start line and half get a checksum. Both come together when
        // i is a multiple of 6, in 500 of the 3000 rounds, and those get furthest into the parser.
        if (i % 3 == 0)
            bytes.prepend("REPLY-INFO MDAP/1.1\r\n");
        QString text = QString::fromLatin1(bytes);
        if (i % 2 == 0)
            text = sealed(text);
        const CMdapReply reply(text);
        if (reply.isValid()) {
            ++valid;
            // The random bytes are not expected to form a start line of their own, so a valid
            // reply must come from the prepended one.
            QCOMPARE(reply.method(), int(CMdapHeader::Info));
            QVERIFY(reply.mdapVersion() >= 10);
        }
    }
    QLoggingCategory::setFilterRules(QString());
    // The count is only logged. No number is demanded, since it depends on what the random headers
    // happen to contain.
    qDebug("%d random datagrams happened to parse", valid);
}

void tst_MdapReply::reassemblyFinishes_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("base64");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("alpha-beta");
    // This local string hides the function sealed() for the rest of the method. It reads
    // "alpha-beta4B".
    const QString sealed = text + xorChecksum(text);
    // The pieces are "alp" and "ha-beta4B". There is one checksum, at the end of the joined text,
    // so a single piece cannot be checked by itself.
    QTest::newRow("text in pieces") << QStringList {sealed.left(3), sealed.mid(3)} << false
                                    << int(CMdapReassembly::Complete) << text << QByteArray();
    // Content with no characters is complete as it stands and needs no checksum.
    QTest::newRow("empty") << QStringList {QString()} << false << int(CMdapReassembly::Complete)
                           << QString() << QByteArray();
    // One character is too short to hold the two digits, so it must be refused before anything is
    // cut off the end.
    QTest::newRow("one character")
        << QStringList {"A"} << false << int(CMdapReassembly::BadChecksum) << QString()
        << QByteArray();
    QTest::newRow("wrong checksum")
        << QStringList {text + "00"} << false << int(CMdapReassembly::BadChecksum) << QString()
        << QByteArray();
    const QString encoded = QString::fromLatin1(QByteArray("\x00\x01\xfe\xff", 4).toBase64());
    // The checksum covers the encoded text, not the decoded bytes, so it has to be checked and
    // removed before decoding.
    QTest::newRow("base64") << QStringList {encoded + xorChecksum(encoded)} << true
                            << int(CMdapReassembly::Complete) << QString()
                            << QByteArray("\x00\x01\xfe\xff", 4);
    // The checksum is correct here, so the failure can only come from the decoder.
    QTest::newRow("bad base64") << QStringList {"!!!!" + xorChecksum("!!!!")} << true
                                << int(CMdapReassembly::BadBase64) << QString() << QByteArray();
}

void tst_MdapReply::reassemblyFinishes()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, base64);
    QFETCH(int, result);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    CMdapReassembly content;
    for (const QString &piece : pieces)
        QVERIFY(content.append(piece));
    // Both outputs start with old values. On success finish() must set the one that applies and
    // empty the other, or a caller could pick up data from an earlier transfer. After a failure
    // their contents are not checked.
    QString gotText = QStringLiteral("stale");
    QByteArray gotBytes = "stale";
    QCOMPARE(int(content.finish(base64, &gotText, &gotBytes)), result);
    if (result == CMdapReassembly::Complete) {
        QCOMPARE(gotText, text);
        QCOMPARE(gotBytes, bytes);
    }
}

// A device that never sends its last piece must not grow the host's memory without end.
void tst_MdapReply::reassemblyCapsLength()
{
    CMdapReassembly content;
    const QString piece(1016, QLatin1Char('x'));
    int accepted = 0;
    // Ends only because append() refuses a piece that would pass the cap; without the cap this
    // loop would go on until memory ran out.
    while (content.append(piece))
        ++accepted;
    QCOMPARE(accepted, CMdapReassembly::MaxLength / 1016);
    // A refused piece is dropped whole and leaves the size unchanged.
    QCOMPARE(content.size(), accepted * 1016);
    // What still fits is taken, to the last character.
    const int room = CMdapReassembly::MaxLength - content.size();
    QVERIFY(content.append(QString(room, QLatin1Char('y'))));
    QCOMPARE(content.size(), CMdapReassembly::MaxLength);
    // At the cap even one more character is refused, and limitText() then has to name the length
    // as the limit that was hit.
    QVERIFY(!content.append(QStringLiteral("z")));
    QVERIFY(content.limitText().contains(QString::number(CMdapReassembly::MaxLength)));
    // Clearing must also reset the counters, or the object could not be used for another transfer.
    content.clear();
    QVERIFY(content.isEmpty());
    QVERIFY(content.append(piece));
}

void tst_MdapReply::reassemblyCapsPieces()
{
    CMdapReassembly content;
    // Empty pieces add no length but still count, so a stream of them cannot go on for ever below
    // the length cap.
    for (int i = 0; i < CMdapReassembly::MaxPieces; ++i)
        QVERIFY(content.append(QString()));
    QCOMPARE(content.pieces(), CMdapReassembly::MaxPieces);
    QVERIFY(!content.append(QString()));
    QVERIFY(content.limitText().contains(QString::number(CMdapReassembly::MaxPieces)));
    // Both caps are far above the largest file a device holds.
    QVERIFY(CMdapReassembly::MaxLength >= 1024 * 1024);
    // With pieces of 344 characters the length cap is reached no later than the piece cap. The
    // product is taken in 64 bits so that it cannot overflow an int.
    QVERIFY(qint64(CMdapReassembly::MaxPieces) * 344 >= CMdapReassembly::MaxLength);
}

// Defines main, as the header tests do too, so the two sources have to be built as separate
// programs.
QTEST_GUILESS_MAIN(tst_MdapReply)
#include "tst_mdapreply.moc"
