/*
 * Starts the emulator in one network namespace and talks to it from another over a virtual link,
 * checking replies byte by byte and its JSON event log. init() builds the link and moves the test
 * process into the host side before it opens a socket; startSim() then launches the emulator and
 * waits until it is ready. Requests leave through tx, replies come back by multicast on rx or
 * rx10, and exchange(), transfer() and answersBeforeSearch() combine the two. For the bootloader,
 * the tests play the BOOTP server through waitBootpRequest() and bootpReply(), and serve the image
 * by TFTP themselves or with in.tftpd. waitEvent() ties what was seen on the wire to what the
 * emulator logged.
 */
#include "emulatorlog.h"
#include "mdapreply.h"
#include "netnslab.h"
#include "simsocket.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <memory>

// The emulator program in a namespace of its own, driven from a second namespace with
// datagrams built here byte by byte, as the format rules describe them.

namespace {

// init() repeats these two addresses with their prefix length, and bootpReply() holds the host's
// as hexadecimal; they have to change together.
const char hostIp[] = "10.77.0.1";
const char devIp[] = "10.77.0.2";
// Port 3235 goes with this group and carries versions 1.1 and 1.2; port 65000 goes with the next
// one and carries version 1.0.
const QHostAddress group11(QStringLiteral("224.0.0.103"));
const QHostAddress group10(QStringLiteral("239.255.255.0"));

// Exclusive-or of all bytes as two upper-case hexadecimal digits. For "a=1" that is 0x61 ^ 0x3D ^
// 0x31 = 0x6D, so "6D"; empty text gives "00".
QByteArray checksum(const QByteArray &text)
{
    uint x = 0;
    // Without the cast a byte of 0x80 or more could be sign-extended, and the result would have
    // eight digits instead of two.
    for (char c : text)
        x ^= uchar(c);
    // number() writes 5 as "5", so the zero in front has to be added.
    return QByteArray::number(x, 16).rightJustified(2, '0').toUpper();
}

// This is the checksum of the datagram. Content carried inside has a second one of its own,
// computed over the whole content and sent at the end of the last piece.
QByteArray withChecksum(const QByteArray &text)
{
    return text + checksum(text);
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Headers must be given in name order, as a host writes them.
QByteArray request(
    const QByteArray &startLine, const Headers &headers, const QByteArray &piece = QByteArray())
{
    QByteArray text = startLine + "\r\n";
    for (const auto &h : headers)
        text += h.first + ':' + h.second + "\r\n";
    // The empty line is written only in front of content; without any, the checksum follows
    // directly on the last header's CR LF.
    if (!piece.isEmpty())
        text += "\r\n" + piece;
    return withChecksum(text);
}

// A reply split into its parts, checked against the format rules on the way.
struct Reply
{
    // Stays false until the last rule has been checked. After a failure the fields hold whatever
    // was read up to that point.
    bool ok = false;
    QString why;
    QByteArray startLine;
    QMap<QByteArray, QByteArray> headers;
    // Content as received; in the last datagram of a transfer it still ends with the two digits of
    // the content checksum.
    QByteArray piece;
};

// Stops at the first broken rule and names it in why. The checksum comes first, so the later
// messages speak of datagrams that arrived as they were sent.
Reply splitReply(const QByteArray &dg)
{
    Reply r;
    // An empty array, as value(0) gives when no reply came, ends here without headers; a
    // comparison with an expected status then fails instead of reading out of bounds.
    if (dg.size() < 3) {
        r.why = "short";
        return r;
    }
    const QByteArray body = dg.left(dg.size() - 2);
    if (checksum(body) != dg.right(2)) {
        r.why = "datagram checksum " + dg.right(2) + " != " + checksum(body);
        return r;
    }
    const int split = body.indexOf("\r\n\r\n");
    // The + 2 keeps the CR LF of the last header line, and + 4 skips the empty line as well. In
    // "A:1\\r\\n\\r\\nxy" the split is at 3, the head is the first 5 bytes and the piece starts at
    // 7.
    const QByteArray head = split < 0 ? body : body.left(split + 2);
    r.piece = split < 0 ? QByteArray() : body.mid(split + 4);
    QList<QByteArray> lines = head.split('\n');
    // Splitting text that ends with a line feed leaves an empty last element; anything else there
    // is an unfinished line.
    if (lines.isEmpty() || !lines.last().isEmpty()) {
        r.why = "head does not end with CR LF";
        return r;
    }
    lines.removeLast();
    for (QByteArray &l : lines) {
        if (!l.endsWith('\r')) {
            r.why = "line without CR LF: " + l;
            return r;
        }
        l.chop(1);
    }
    // There is a line to take: the head is not empty and ends with a line feed, so the split gave
    // at least two elements and one of them was removed.
    r.startLine = lines.takeFirst();
    QByteArray previous;
    for (const QByteArray &l : std::as_const(lines)) {
        const int colon = l.indexOf(':');
        // Zero is refused too, as that would be a header without a name.
        if (colon <= 0) {
            r.why = "header line without colon: " + l;
            return r;
        }
        const QByteArray name = l.left(colon);
        // Byte order, strictly rising: the equal case also rejects a header that appears twice.
        if (name <= previous) {
            r.why = "headers out of order at " + name;
            return r;
        }
        previous = name;
        // Cut at the first colon, so that a value with a colon in it, such as the address and port
        // in TO-HOST, stays whole.
        r.headers.insert(name, l.mid(colon + 1));
    }
    r.ok = true;
    return r;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every row
// gets its own namespaces, directory, sockets and emulator. The helpers below share the members
// and expect init() to have succeeded and, where they talk to the device, the emulator to be
// running.
class tst_DevSim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void searchReplyBytes_data();
    void searchReplyBytes();
    void infoWithoutPassword();
    void infoWithPassword();
    void multiDatagramDownload_data();
    void multiDatagramDownload();
    void multiDatagramUpload();
    void uploadWithBadContentChecksum();
    void cliCommands_data();
    void cliCommands();
    void rebootGoesQuietAndReturns();
    void upgradeCycle();
    void tftpAgainstTftpdHpa_data();
    void tftpAgainstTftpdHpa();
    void badImageKeepsBootLoader();
    void manyDevicesShareOneSocket();
    void faultIgnoreFirst();
    void faultAbortOnce();
    void faultBadChecksumOnce();
    void faultStall();
    void passwordChangesAfterLoad();
    void getHttpAndSoap();
    void versionOneZeroOnly();
    void oldDeviceHasNoLists();
    void missingIspDef_data();
    void missingIspDef();
    void repeatedDatagramGetsSameReply();
    void badDatagramsAreDropped_data();
    void badDatagramsAreDropped();
    void helpListsOptions();
    void replyUnicast();
    void bootLoadersShareThePort();
    void interfaceByAddress();

private:
    bool startSim(const QStringList &args);
    QList<QJsonObject> events(const QString &name = QString()) const;
    bool waitEvent(const QString &name, const std::function<bool(const QJsonObject &)> &match,
        int timeoutMs, QJsonObject *found = nullptr);
    // The defaults fit a version 1.1 or 1.2 request to one device: one reply expected within 3 s.
    // A want of 0 tests for silence.
    QList<QByteArray> exchange(
        const QByteArray &dg, quint16 port = 3235, int want = 1, int timeoutMs = 3000);
    QString answersBeforeSearch(const QByteArray &dg, quint16 port = 3235, int devices = 1);
    QByteArray transfer(const QByteArray &startLine, const Headers &first, const Headers &later,
        QList<Reply> *replies, QString *error);
    QByteArray makeImage(
        const QString &board, const QString &version, const QString &variant, int size);
    QByteArray bootpReply(
        const QByteArray &request, const QByteArray &yiaddr, const QByteArray &file);
    bool waitBootpRequest(QByteArray *request, int timeoutMs);
    // The system picks this port when init() binds to port 0, so it is known only at run time and
    // expected replies are put together from it.
    quint16 txPort() const { return tx->localPort(); }
    // The value a reply must carry in TO-HOST: the address and port the request was sent from.
    QByteArray toHost() const { return QByteArray(hostIp) + ':' + QByteArray::number(txPort()); }

    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    std::unique_ptr<QTemporaryDir> dir;
    QString hostNs;
    QString devNs;
    QString logPath;
    // Set by lab->start() and not deleted here; cleanup() clears it before the lab goes.
    QProcess *sim = nullptr;
    std::unique_ptr<QUdpSocket> rx;
    std::unique_ptr<QUdpSocket> rx10;
    // Sends the requests. Replies normally arrive on rx or rx10; only with --reply-unicast do they
    // come back to this socket.
    std::unique_ptr<QUdpSocket> tx;
    // Opened by the first waitBootpRequest(), or earlier by upgradeCycle(), and then kept, so that
    // requests queue between calls and the replies leave from port 67.
    std::unique_ptr<QUdpSocket> bootp;
};

void tst_DevSim::init()
{
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    hostNs = lab->addNamespace(QStringLiteral("host"));
    devNs = lab->addNamespace(QStringLiteral("dev"));
    QVERIFY2(!hostNs.isEmpty() && !devNs.isEmpty(), qPrintable(lab->lastError()));
    QVERIFY2(lab->addVeth(hostNs, QStringLiteral("h0"), devNs, QStringLiteral("d0")),
        qPrintable(lab->lastError()));
    QVERIFY(lab->addAddress(hostNs, QStringLiteral("h0"), QStringLiteral("10.77.0.1/24")));
    QVERIFY(lab->addAddress(devNs, QStringLiteral("d0"), QStringLiteral("10.77.0.2/24")));
    // A socket belongs to the namespace it is created in and interface names are looked up in the
    // current one, so everything below depends on this step coming first.
    QVERIFY2(lab->enter(hostNs), qPrintable(lab->lastError()));

    const QNetworkInterface h0 = QNetworkInterface::interfaceFromName(QStringLiteral("h0"));
    QVERIFY(h0.isValid());
    rx = std::make_unique<QUdpSocket>();
    QVERIFY(rx->bind(QHostAddress::AnyIPv4, 3235, QUdpSocket::ShareAddress));
    // The interface is named, so the join does not depend on a route to the group.
    QVERIFY(rx->joinMulticastGroup(group11, h0));
    rx10 = std::make_unique<QUdpSocket>();
    QVERIFY(rx10->bind(QHostAddress::AnyIPv4, 65000, QUdpSocket::ShareAddress));
    QVERIFY(rx10->joinMulticastGroup(group10, h0));
    tx = std::make_unique<QUdpSocket>();
    QVERIFY(tx->bind(QHostAddress(QString::fromLatin1(hostIp)), 0));
    tx->setMulticastInterface(h0);
    // This host has joined the groups it sends to, so its own requests would come back on rx. The
    // row "a reply" in badDatagramsAreDropped_data() sends a datagram that begins with REPLY- and
    // would then be taken for an answer.
    tx->setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(0));
    logPath = dir->filePath(QStringLiteral("events.jsonl"));
}

void tst_DevSim::cleanup()
{
    rx.reset();
    rx10.reset();
    tx.reset();
    bootp.reset();
    // The emulator ends on SIGTERM by itself; whatever a sanitizer found shows in its output.
    QByteArray output;
    if (sim) {
        sim->terminate();
        sim->waitForFinished(5000);
        // Read before the lab is reset, while the process object can still be used.
        output = sim->readAll();
    }
    sim = nullptr;
    lab.reset();
    dir.reset();
    // Comes last because a failing QVERIFY2 returns at once, which further up would have left the
    // lab and the directory behind.
    QVERIFY2(
        !output.contains("Sanitizer") && !output.contains("runtime error"), output.constData());
}

// True once the emulator has logged "ready" and still runs. An early exit ends the wait without
// using up the 10 s.
bool tst_DevSim::startSim(const QStringList &args)
{
    // A "ready" left over from an earlier start would end the wait too soon.
    QFile::remove(logPath);
    sim = lab->start(devNs,
        QStringList {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
            QStringLiteral("d0"), QStringLiteral("--log"), logPath}
            + args);
    const bool ready = NeroviaTest::waitFor(
        [&] {
            return sim->state() == QProcess::NotRunning
                || !events(QStringLiteral("ready")).isEmpty();
        },
        10000);
    if (!ready || sim->state() == QProcess::NotRunning) {
        // The caller's QVERIFY shows only that the start failed; the emulator's own words go into
        // the test log here.
        qWarning("emulator did not start: %s", sim->readAll().constData());
        return false;
    }
    return true;
}

QList<QJsonObject> tst_DevSim::events(const QString &name) const
{
    return NeroviaTest::emulatorEvents(logPath, name);
}

// Reads the log from its beginning on each try, so an event logged before the call counts as well;
// a test that needs a later one has to say so in match. A null match takes the first event of that
// name, and found may be null.
bool tst_DevSim::waitEvent(const QString &name,
    const std::function<bool(const QJsonObject &)> &match, int timeoutMs, QJsonObject *found)
{
    return NeroviaTest::waitFor(
        [&] {
            for (const QJsonObject &o : events(name)) {
                if (!match || match(o)) {
                    if (found)
                        *found = o;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

// Multicasts dg from tx and returns the replies seen on the socket that belongs to the port.
// Callers check the number themselves: fewer than want means the time ran out, more means that
// somebody answered twice.
QList<QByteArray> tst_DevSim::exchange(const QByteArray &dg, quint16 port, int want, int timeoutMs)
{
    QUdpSocket *in = port == 3235 ? rx.get() : rx10.get();
    // Late replies to an earlier request would otherwise be counted for this one.
    while (in->hasPendingDatagrams())
        in->receiveDatagram();
    tx->writeDatagram(dg, port == 3235 ? group11 : group10, port);
    QList<QByteArray> got;
    // With want 0 nothing ends the wait early: the whole time passes, and whatever came in it
    // is returned, so that a test of silence sees a reply that should not have come.
    const bool enough = NeroviaTest::waitFor(
        [&] {
            while (in->hasPendingDatagrams()) {
                const QByteArray d = in->receiveDatagram().data();
                // Anything else sent to the group is ignored.
                if (d.startsWith("REPLY-"))
                    got.append(d);
            }
            return want > 0 && got.size() >= want;
        },
        timeoutMs);
    Q_UNUSED(enough)
    // Anything more that comes soon after is also reported, so that extra replies show.
    if (want > 0) {
        QTest::qWait(50);
        while (in->hasPendingDatagrams()) {
            const QByteArray d = in->receiveDatagram().data();
            if (d.startsWith("REPLY-"))
                got.append(d);
        }
    }
    return got;
}

// Sends dg and after it a search from a second socket; the emulator reads both from one
// socket in turn and answers each before it reads the next, so once every device has answered
// the search (its reply names the second socket's port in TO-HOST), any answer to dg is in
// too. Returns what went wrong: an answer to dg, or no answer to the search.
QString tst_DevSim::answersBeforeSearch(const QByteArray &dg, quint16 port, int devices)
{
    // Any port other than 3235 selects the version 1.0 socket and group.
    QUdpSocket *in = port == 3235 ? rx.get() : rx10.get();
    const QHostAddress group = port == 3235 ? group11 : group10;
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QString::fromLatin1(hostIp)), 0))
        return QStringLiteral("no second socket: ") + probe.errorString();
    probe.setMulticastInterface(QNetworkInterface::interfaceFromName(QStringLiteral("h0")));
    // Includes the closing CR LF, so that port 4000 is not found within 40001.
    const QByteArray probeHost
        = "TO-HOST:" + QByteArray(hostIp) + ':' + QByteArray::number(probe.localPort()) + "\r\n";
    while (in->hasPendingDatagrams())
        in->receiveDatagram();
    tx->writeDatagram(dg, group, port);
    // Sent to the same group and port as dg, and after it, because the conclusion rests on both
    // passing through one queue. The version follows the port: 1.0 on 65000, 1.1 on 3235.
    probe.writeDatagram(
        withChecksum("ANT-SEARCH MDAP/" + QByteArray(port == 3235 ? "1.1" : "1.0") + "\r\n"), group,
        port);
    QList<QByteArray> answers;
    int searchReplies = 0;
    const bool answered = NeroviaTest::waitFor(
        [&] {
            // probe does not switch off multicast loopback, so its own search may show up here; it
            // begins with ANT-SEARCH and matches neither branch.
            while (in->hasPendingDatagrams()) {
                const QByteArray d = in->receiveDatagram().data();
                if (d.startsWith("REPLY-ANT-SEARCH") && d.contains(probeHost))
                    ++searchReplies;
                else if (d.startsWith("REPLY-"))
                    answers.append(d);
            }
            return searchReplies >= devices;
        },
        3000);
    // Looked at before the time-out, so that an unwanted answer is reported even when the search
    // itself went unanswered.
    if (!answers.isEmpty())
        return QStringLiteral("answered: ") + QString::fromLatin1(answers.first());
    if (!answered)
        return QStringLiteral("%1 of %2 devices answered the search after it")
            .arg(searchReplies)
            .arg(devices);
    // An empty string means silence was proven; callers test for isEmpty() and print the text
    // otherwise.
    return QString();
}

// Runs a request from datagram 1 until the reply says DONE; returns the joined content.
QByteArray tst_DevSim::transfer(const QByteArray &startLine, const Headers &first,
    const Headers &later, QList<Reply> *replies, QString *error)
{
    QByteArray content;
    // A bound for a device that never says DONE: after 99 datagrams the loop ends with "no end".
    for (int seq = 1; seq < 100; ++seq) {
        // The first datagram names the file and the later ones do not, hence two sets of headers.
        Headers h = seq == 1 ? first : later;
        for (auto &p : h) {
            // Overwrites whatever the caller put there. The entry keeps its place in the list, and
            // with it the name order that the format asks for.
            if (p.first == "SEQ-NR")
                p.second = QByteArray::number(seq);
        }
        const QList<QByteArray> got = exchange(request(startLine, h));
        // Two replies to one datagram are as much an error as none.
        if (got.size() != 1) {
            *error = QStringLiteral("datagram %1: %2 replies").arg(seq).arg(got.size());
            // The caller gets what was collected so far; *error tells that it is incomplete. It is
            // not cleared on success, so it has to be passed in empty.
            return content;
        }
        const Reply r = splitReply(got.first());
        if (!r.ok) {
            *error = r.why;
            return content;
        }
        replies->append(r);
        content += r.piece;
        const QByteArray s = r.headers.value("SEQ-NR");
        if (s == QByteArray::number(seq) + " DONE")
            return content;
        // A status such as "-7" ends here too and shows up in the error text in place of the
        // number.
        if (s != QByteArray::number(seq)) {
            *error
                = QStringLiteral("SEQ-NR %1 for datagram %2").arg(QString::fromLatin1(s)).arg(seq);
            return content;
        }
    }
    *error = QStringLiteral("no end");
    return content;
}

void tst_DevSim::searchReplyBytes_data()
{
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("1.1 on 224.0.0.103:3235") << quint16(3235) << QByteArray("1.1");
    QTest::newRow("1.0 on 239.255.255.0:65000") << quint16(65000) << QByteArray("1.0");
}

void tst_DevSim::searchReplyBytes()
{
    QFETCH(quint16, port);
    QFETCH(QByteArray, version);
    QVERIFY(startSim({}));
    const QByteArray search = "ANT-SEARCH MDAP/" + version + "\r\n";
    // Checks the helper itself against a written-out value, so that a mistake in checksum() cannot
    // hide by being on both sides of the later comparisons.
    if (version == "1.1")
        QCOMPARE(withChecksum(search), QByteArray("ANT-SEARCH MDAP/1.1\r\n46"));
    const QList<QByteArray> got = exchange(withChecksum(search), port);
    QCOMPARE(got.size(), 1);
    const QByteArray body = "REPLY-ANT-SEARCH MDAP/" + version
        + "\r\n"
          "ANT-ID:NVSIM0001\r\n"
          "ANT-NAME:Nerovia\r\n"
          "IGDX-VERSION:1.0\r\n"
          "MDAP-VERSION:1.2\r\n"
          "TO-HOST:"
        + toHost()
        + "\r\n"
          "TP-VERSION:1.2.4\r\n";
    // The whole datagram is compared, which pins the order of the headers and the line ends as
    // well as the values.
    QCOMPARE(got.first(), body + checksum(body));

    // The host's own parser reads it the same way.
    const CMdapReply reply(QString::fromLatin1(got.first()));
    QVERIFY(reply.isValid());
    QCOMPARE(reply.antId(), QStringLiteral("NVSIM0001"));
    QCOMPARE(reply.toHostPort(), int(txPort()));
    QVERIFY(reply.isLast());

    // A datagram with a wrong checksum gets nothing, and the log says why.
    QByteArray bad = withChecksum(search);
    // The last digit becomes 0, or 1 where it was 0, so it is wrong in either case: "46" turns
    // into "40".
    bad[bad.size() - 1] = bad.at(bad.size() - 1) == '0' ? '1' : '0';
    const QString answered = answersBeforeSearch(bad, port);
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
    // The reason for the drop is logged, and the log is the one place where it shows.
    QVERIFY(waitEvent(QStringLiteral("bad_datagram"), nullptr, 3000));
}

void tst_DevSim::infoWithoutPassword()
{
    QVERIFY(startSim({QStringLiteral("--build"), QStringLiteral("5.2.0.8.1")}));
    QList<Reply> replies;
    QString error;
    const QByteArray content = transfer("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}},
        {{"SEQ-NR", ""}, {"TO-ANT", "NVSIM0001"}}, &replies, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().startLine, QByteArray("REPLY-INFO MDAP/1.2"));
    QCOMPARE(replies.first().headers.value("ANT-ID"), QByteArray("NVSIM0001"));
    QCOMPARE(replies.first().headers.value("TO-HOST"), toHost());
    QCOMPARE(replies.first().headers.value("SEQ-NR"), QByteArray("1 DONE"));
    // The last two characters of the joined content are its checksum, computed over all that comes
    // before them.
    QCOMPARE(checksum(content.left(content.size() - 2)), content.right(2));
    const QList<QByteArray> lines = content.left(content.size() - 2).split('\n');
    QMap<QByteArray, QByteArray> props;
    for (QByteArray l : lines) {
        l = l.trimmed();
        // Splitting leaves empty elements; the rest is cut at the first colon, which keeps the
        // colons of a MAC address in the value.
        if (!l.isEmpty())
            props.insert(l.left(l.indexOf(':')), l.mid(l.indexOf(':') + 1));
    }
    for (const char *key : {"_PROD_FRIENDLY_NAME", "_BOARD_NAME", "_BUILD", "_BUILDVARIANT",
             "_TPVERSION", "_MACADDR", "_VERSION_SEA", "_VERSION_BOOTLOADER", "_BOOTLOADER_VERSION",
             "_PRL", "_FIA", "CONF_DATE", "CONF_DESCRIPTION", "CONF_SERVICE", "CONF_PROVIDER",
             "CONF_REGION", "IP_MAIN", "IPMASK_MAIN", "IP_LIST", "IPMASK_LIST"})
        QVERIFY2(props.contains(key), key);
    QCOMPARE(props.value("_BUILD"), QByteArray("5.2.0.8.1"));
    QCOMPARE(props.value("_BOARD_NAME"), QByteArray("NVR4410B"));
    QCOMPARE(props.value("IP_MAIN"), QByteArray(devIp));
    // The /24 that init() gave d0, written as a mask.
    QCOMPARE(props.value("IPMASK_MAIN"), QByteArray("255.255.255.0"));

    // Version 1.0 datagrams carry at most 344 content characters, so INFO takes two.
    replies.clear();
    QByteArray content10;
    // Ends at DONE; the limit of 5 keeps a device that never says so from holding the test.
    for (int seq = 1; seq <= 5; ++seq) {
        const QList<QByteArray> got
            = exchange(request("INFO MDAP/1.0",
                           {{"SEQ-NR", QByteArray::number(seq)}, {"TO-ANT", "NVSIM0001"}}),
                65000);
        QCOMPARE(got.size(), 1);
        QVERIFY2(got.first().size() <= 500, "a version 1.0 datagram has at most 500 bytes");
        const Reply r = splitReply(got.first());
        QVERIFY2(r.ok, qPrintable(r.why));
        replies.append(r);
        content10 += r.piece;
        if (r.headers.value("SEQ-NR").endsWith("DONE"))
            break;
    }
    QVERIFY2(replies.size() >= 2,
        qPrintable(QStringLiteral("INFO of version 1.0 took %1 datagrams for %2 characters")
                       .arg(replies.size())
                       .arg(content.size())));
    QVERIFY(replies.first().piece.size() <= 344);
    QCOMPARE(replies.first().startLine, QByteArray("REPLY-INFO MDAP/1.0"));
    // Both versions must give the same content, checksum included; only the cutting into datagrams
    // differs.
    QCOMPARE(content10, content);
}

void tst_DevSim::infoWithPassword()
{
    QVERIFY(startSim({QStringLiteral("--user"), QStringLiteral("admin"),
        QStringLiteral("--password"), QStringLiteral("s3cret")}));
    // Searching needs no credentials.
    QCOMPARE(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n")).size(), 1);

    const QList<QPair<QByteArray, Headers>> refused = {
        {"none", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}},
        {"wrong password",
            {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}, {"USER-ID", "admin"}, {"USER-PWD", "nope"}}},
        {"wrong user",
            {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}, {"USER-ID", "root"},
                {"USER-PWD", "s3cret"}}},
    };
    for (const auto &c : refused) {
        const QList<QByteArray> got = exchange(request("INFO MDAP/1.2", c.second));
        QVERIFY2(got.size() == 1, c.first.constData());
        // A refusal carries status -1 in SEQ-NR and no content. It is the same for a missing
        // password, a wrong one and a wrong user, so the reply does not tell which part was wrong.
        const QByteArray body = "REPLY-INFO MDAP/1.2\r\nANT-ID:NVSIM0001\r\nSEQ-NR:-1\r\nTO-HOST:"
            + toHost() + "\r\n";
        QCOMPARE(got.first(), body + checksum(body));
        QCOMPARE(
            CMdapReply(QString::fromLatin1(got.first())).status(), int(CMdapReply::UnAuthorized));
    }
    const QList<QByteArray> got = exchange(request("INFO MDAP/1.2",
        {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}, {"USER-ID", "admin"}, {"USER-PWD", "s3cret"}}));
    QCOMPARE(got.size(), 1);
    const Reply r = splitReply(got.first());
    QVERIFY2(r.ok, qPrintable(r.why));
    QCOMPARE(r.headers.value("SEQ-NR"), QByteArray("1 DONE"));
    QVERIFY(r.piece.contains("_BUILD:5.2.0.8.1\r\n"));

    // The password never reaches the log.
    QFile f(logPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    QVERIFY(!log.contains("s3cret"));
    // What was typed wrongly must stay out of the log too.
    QVERIFY(!log.contains("nope"));
}

void tst_DevSim::multiDatagramDownload_data()
{
    QTest::addColumn<bool>("base64");
    QTest::newRow("text") << false;
    QTest::newRow("Base64") << true;
}

void tst_DevSim::multiDatagramDownload()
{
    QFETCH(bool, base64);
    QByteArray file;
    for (int i = 0; file.size() < 3000; ++i)
        file += "line " + QByteArray::number(i) + " of a long configuration\r\n";
    if (base64)
        file[100] = char(0xff); // binary data travels as Base64 only
    QFile f(dir->filePath(QStringLiteral("big.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    QVERIFY(startSim({QStringLiteral("--file"), QStringLiteral("big.ini=") + f.fileName()}));

    Headers first {{"FILE-NAME", "big.ini"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}};
    Headers later {{"SEQ-NR", ""}, {"TO-ANT", "NVSIM0001"}};
    if (base64) {
        // Put in front because ENC-BASE64 sorts before both FILE-NAME and SEQ-NR.
        first.prepend(qMakePair(QByteArray("ENC-BASE64"), QByteArray("1")));
        later.prepend(qMakePair(QByteArray("ENC-BASE64"), QByteArray("1")));
    }
    QList<Reply> replies;
    QString error;
    const QByteArray content = transfer("DOWNLOAD-FILE MDAP/1.2", first, later, &replies, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The loop above stops at 3026 bytes. With the checksum that is 3028, so pieces of 1016, 1016
    // and 996. As Base64 it is 4036 characters, 4038 with the checksum, which takes a fourth piece
    // of 990.
    const int expected = base64 ? 4 : 3; // 3000 bytes, or 4000 Base64 characters, and 2
    QCOMPARE(replies.size(), expected);
    for (int i = 0; i < replies.size() - 1; ++i)
        QCOMPARE(replies.at(i).piece.size(), 1016);
    // The device must mark its replies as Base64 exactly when the request asked for it.
    for (const Reply &r : std::as_const(replies))
        QCOMPARE(r.headers.contains("ENC-BASE64"), base64);
    // Computed over the text as transferred, so over the Base64 characters and not over the
    // decoded bytes.
    QCOMPARE(checksum(content.left(content.size() - 2)), content.right(2));
    const QByteArray data = base64 ? QByteArray::fromBase64(content.left(content.size() - 2))
                                   : content.left(content.size() - 2);
    QCOMPARE(data, file);

    QJsonObject e;
    QVERIFY(waitEvent(QStringLiteral("download"), nullptr, 3000, &e));
    QCOMPARE(e.value(QStringLiteral("file")).toString(), QStringLiteral("big.ini"));
    // The logged hash is that of the file itself, the same for both encodings.
    QCOMPARE(e.value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex()));

    // A file the device does not have: status -7.
    const QList<QByteArray> got = exchange(request("DOWNLOAD-FILE MDAP/1.2",
        {{"FILE-NAME", "missing.ini"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(got.size(), 1);
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("-7"));
}

void tst_DevSim::multiDatagramUpload()
{
    QVERIFY(startSim({}));
    QByteArray text;
    for (int i = 0; text.size() < 2500; ++i)
        text += "key" + QByteArray::number(i) + "=value\r\n";
    // One checksum for the whole text, appended before the cutting, so it travels at the end of
    // the last piece. Here the text is 2508 bytes, the content 2510, and the pieces are 1016, 1016
    // and 478.
    const QByteArray content = text + checksum(text);
    const QList<QByteArray> pieces
        = {content.mid(0, 1016), content.mid(1016, 1016), content.mid(2032)};
    for (int i = 0; i < pieces.size(); ++i) {
        const bool last = i == pieces.size() - 1;
        // Gives "1", "2" and "3 DONE"; in an upload it is the sender who marks the end.
        const QByteArray seq = QByteArray::number(i + 1) + (last ? " DONE" : "");
        Headers h;
        if (i == 0)
            h.append(qMakePair(QByteArray("FILE-NAME"), QByteArray("up.ini")));
        h.append(qMakePair(QByteArray("SEQ-NR"), QByteArray(seq)));
        h.append(qMakePair(QByteArray("TO-ANT"), QByteArray("NVSIM0001")));
        const QList<QByteArray> got = exchange(request("UPLOAD-FILE MDAP/1.2", h, pieces.at(i)));
        QCOMPARE(got.size(), 1);
        const Reply r = splitReply(got.first());
        QVERIFY2(r.ok, qPrintable(r.why));
        // The device acknowledges a piece by repeating its SEQ-NR, DONE included.
        QCOMPARE(r.headers.value("SEQ-NR"), seq);
        QVERIFY(r.piece.isEmpty());
    }
    QJsonObject e;
    QVERIFY(waitEvent(QStringLiteral("upload"), nullptr, 3000, &e));
    // The two checksum characters are not part of the stored file: 2508 is expected, not 2510.
    QCOMPARE(e.value(QStringLiteral("bytes")).toInt(), text.size());
    QCOMPARE(e.value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));

    // Base64 upload in one datagram, then read back.
    const QByteArray binary("\x00\x01\x02\xfe\xff binary", 12);
    // The content checksum below is taken over this text, not over the binary bytes.
    const QByteArray b64 = binary.toBase64();
    QList<QByteArray> got = exchange(request("UPLOAD-FILE MDAP/1.2",
        {{"ENC-BASE64", "1"}, {"FILE-NAME", "fr.lng"}, {"SEQ-NR", "1 DONE"},
            {"TO-ANT", "NVSIM0001"}},
        b64 + checksum(b64)));
    QCOMPARE(got.size(), 1);
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("1 DONE"));
    got = exchange(request("DOWNLOAD-FILE MDAP/1.2",
        {{"ENC-BASE64", "1"}, {"FILE-NAME", "fr.lng"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(got.size(), 1);
    const QByteArray back = splitReply(got.first()).piece;
    QCOMPARE(QByteArray::fromBase64(back.left(back.size() - 2)), binary);

    // A piece out of order: status -5.
    got = exchange(
        request("UPLOAD-FILE MDAP/1.2", {{"SEQ-NR", "7"}, {"TO-ANT", "NVSIM0001"}}, "abc"));
    // Number 7 arrives with no upload under way.
    QCOMPARE(got.size(), 1);
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("-5"));
}

void tst_DevSim::uploadWithBadContentChecksum()
{
    QVERIFY(startSim({}));
    // "ZZ" is not hexadecimal, so it cannot match any content. The checksum of the datagram is
    // right, which leaves the content as the cause of the refusal.
    const QList<QByteArray> got = exchange(request("UPLOAD-FILE MDAP/1.2",
        {{"FILE-NAME", "x.ini"}, {"SEQ-NR", "1 DONE"}, {"TO-ANT", "NVSIM0001"}}, "hello=1\r\nZZ"));
    QCOMPARE(got.size(), 1);
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("-6"));
    QVERIFY(waitEvent(QStringLiteral("upload_failed"), nullptr, 3000));
    // A refused upload must not also be logged as a finished one.
    QVERIFY(events(QStringLiteral("upload")).isEmpty());
}

void tst_DevSim::cliCommands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("seqNr");
    QTest::addColumn<QList<QByteArray>>("contains");
    QTest::addColumn<QList<QByteArray>>("lacks");
    using L = QList<QByteArray>;
    // Templates are left out unless templates=yes asks for them, as the next row does.
    QTest::newRow("config list") << QByteArray("config list") << QByteArray("1 DONE")
                                 << L {"user.ini\r\n", "Factory"} << L {"std.tpl"};
    QTest::newRow("config list templates=yes")
        << QByteArray("config list templates=yes") << QByteArray("1 DONE")
        << L {"user.ini\r\n", "std.tpl\r\n"} << L {};
    // The codes are searched with the line break before and the blank behind them, so that they
    // match as the first column and not inside a word.
    QTest::newRow("language list") << QByteArray("language list") << QByteArray("1 DONE")
                                   << L {"CODE", "\r\nen ", "\r\nfr ", "\r\nde "} << L {};
    QTest::newRow("config save") << QByteArray("config save") << QByteArray("1 DONE") << L {}
                                 << L {};
    QTest::newRow("config load") << QByteArray("config load load_ip=yes persistent=yes")
                                 << QByteArray("1 DONE") << L {} << L {};
    QTest::newRow("defaults") << QByteArray("config load defaults=yes") << QByteArray("1 DONE")
                              << L {} << L {};
    QTest::newRow("unknown") << QByteArray("rm -rf /") << QByteArray("-3") << L {} << L {};
}

void tst_DevSim::cliCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, seqNr);
    QFETCH(QList<QByteArray>, contains);
    QFETCH(QList<QByteArray>, lacks);
    QVERIFY(startSim({}));
    const QList<QByteArray> got = exchange(request(
        "EXEC-CLI MDAP/1.2", {{"CLI-CMD", command}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(got.size(), 1);
    const Reply r = splitReply(got.first());
    QVERIFY2(r.ok, qPrintable(r.why));
    QCOMPARE(r.startLine, QByteArray("REPLY-EXEC-CLI MDAP/1.2"));
    QCOMPARE(r.headers.value("SEQ-NR"), seqNr);
    // A reply may come without content, as a status does; where there is some, it ends with its
    // own checksum.
    if (!r.piece.isEmpty())
        QCOMPARE(checksum(r.piece.left(r.piece.size() - 2)), r.piece.right(2));
    for (const QByteArray &c : contains)
        QVERIFY2(r.piece.contains(c), c.constData());
    for (const QByteArray &c : lacks)
        QVERIFY2(!r.piece.contains(c), c.constData());
}

void tst_DevSim::rebootGoesQuietAndReturns()
{
    QVERIFY(startSim({QStringLiteral("--reboot-time"), QStringLiteral("1500")}));
    const QByteArray reboot = request("EXEC-CLI MDAP/1.2",
        {{"CLI-CMD", "system reboot"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}});
    // With want 0 both calls wait their full 300 ms. Together that is 600 ms, well within the 1500
    // ms the reboot takes, so the device is still away when the second one ends.
    QVERIFY(exchange(reboot, 3235, 0, 300).isEmpty());
    QVERIFY(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n"), 3235, 0, 300).isEmpty());
    // A device started in its operational software logs no such state at the start, as the list of
    // states in upgradeCycle() shows, so this event is the return from the reboot.
    QVERIFY(waitEvent(
        QStringLiteral("state"),
        [](const QJsonObject &o) {
            return o.value(QStringLiteral("to")) == QStringLiteral("operational");
        },
        10000));
    QCOMPARE(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n")).size(), 1);
}

// Lets the emulator program write the image and returns its bytes, or an empty array on failure,
// which callers check. The file stays at image.bin, where tftpAgainstTftpdHpa() copies it from; a
// second call overwrites it.
QByteArray tst_DevSim::makeImage(
    const QString &board, const QString &version, const QString &variant, int size)
{
    const QString path = dir->filePath(QStringLiteral("image.bin"));
    QProcess p;
    p.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        {QStringLiteral("--write-image"), path, QStringLiteral("--image-board"), board,
            QStringLiteral("--image-version"), version, QStringLiteral("--image-variant"), variant,
            QStringLiteral("--image-size"), QString::number(size)});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool tst_DevSim::waitBootpRequest(QByteArray *request, int timeoutMs)
{
    // Opened on first use and kept: a request sent between two calls waits in the socket and is
    // returned by the next one.
    if (!bootp) {
        bootp = std::make_unique<QUdpSocket>();
        QString error;
        if (!CSimSocket::open(
                *bootp, QStringLiteral("h0"), QHostAddress::AnyIPv4, 67, QHostAddress(), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
    }
    return NeroviaTest::waitFor(
        [&] {
            while (bootp->hasPendingDatagrams()) {
                const QNetworkDatagram dg = bootp->receiveDatagram();
                // Accepts what comes from client port 68, has 300 bytes and starts with operation
                // 1, a request. Others are dropped, and requests after the match stay queued.
                if (dg.senderPort() == 68 && dg.data().size() == 300 && dg.data().at(0) == 1) {
                    *request = dg.data();
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

QByteArray tst_DevSim::bootpReply(
    const QByteArray &req, const QByteArray &yiaddr, const QByteArray &file)
{
    QByteArray p(300, '\0');
    // Operation 2 is a reply; the next two bytes say Ethernet with addresses of 6 bytes.
    p[0] = 2;
    p[1] = 1;
    p[2] = 6;
    p.replace(4, 4, req.mid(4, 4)); // xid
    p.replace(10, 2, req.mid(10, 2)); // flags
    p.replace(16, 4, QByteArray::fromHex(yiaddr));
    p.replace(20, 4, QByteArray::fromHex("0a4d0001")); // 10.77.0.1
    // The hardware address, copied from the request; with several devices on the link, it and the
    // transaction id tell whom the reply is for.
    p.replace(28, 6, req.mid(28, 6));
    // The field for the file name starts at 108 and has 128 bytes. As many bytes are replaced as
    // are put in, so the later fields keep their offsets.
    p.replace(108, file.size(), file);
    const QByteArray v = QByteArray::fromHex("63825363") + QByteArray::fromHex("0104ffffff00")
        + QByteArray::fromHex("0c06") + req.mid(108, 6) + QByteArray::fromHex("ff");
    p.replace(236, v.size(), v);
    return p;
}

void tst_DevSim::upgradeCycle()
{
    const QByteArray image = makeImage(
        QStringLiteral("NVR4410B"), QStringLiteral("5.3.1.2.7"), QStringLiteral("BB"), 5000);
    QVERIFY(!image.isEmpty());
    // The device goes quiet for longer than the two checks of its silence below, and asks twice
    // before the test answers; the rest at the emulator's shortest timings.
    QVERIFY(startSim({QStringLiteral("--upgrade-delay"), QStringLiteral("300"),
        QStringLiteral("--bootp-interval"), QStringLiteral("200"), QStringLiteral("--flash-time"),
        QStringLiteral("0"), QStringLiteral("--boot-time"), QStringLiteral("0")}));

    // tshark sees the first BOOTP request on the wire.
    const QString capture = dir->filePath(QStringLiteral("bootp.pcap"));
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    // tshark's capture engine on its own: it starts without tshark's second of looking for
    // capture plug-ins.
    const QString dumpcap = QStandardPaths::findExecutable(QStringLiteral("dumpcap"));
    QProcess *cap = nullptr;
    // Both programs are needed for the look at the wire; without them the rest of the test still
    // runs.
    if (!tshark.isEmpty() && !dumpcap.isEmpty()) {
        cap = lab->start(hostNs,
            {dumpcap, QStringLiteral("-i"), QStringLiteral("h0"), QStringLiteral("-f"),
                QStringLiteral("udp port 67"), QStringLiteral("-c"), QStringLiteral("1"),
                QStringLiteral("-w"), capture});
        // The first request would be missed if the upgrade started before the capture does. peek()
        // leaves the output in place for the failure message further down.
        QVERIFY(NeroviaTest::waitFor(
            [&] {
                return cap->state() == QProcess::NotRunning
                    || cap->peek(4096).contains("Capturing on");
            },
            15000));
    }

    // Opened before the device is sent into its bootloader, so that its first request finds a
    // listener and waits there.
    bootp = std::make_unique<QUdpSocket>();
    QString error;
    QVERIFY2(CSimSocket::open(
                 *bootp, QStringLiteral("h0"), QHostAddress::AnyIPv4, 67, QHostAddress(), &error),
        qPrintable(error));

    // A file the host puts there before the upgrade does not survive it.
    QCOMPARE(
        splitReply(
            exchange(request("UPLOAD-FILE MDAP/1.2",
                         {{"FILE-NAME", "mine.ini"}, {"SEQ-NR", "1 DONE"}, {"TO-ANT", "NVSIM0001"}},
                         "a=1" + checksum("a=1")))
                .value(0))
            .headers.value("SEQ-NR"),
        QByteArray("1 DONE"));

    // "software upgrade" is never answered; the device goes quiet.
    const QByteArray upgrade = request("EXEC-CLI MDAP/1.2",
        {{"CLI-CMD", "software upgrade"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}});
    QVERIFY(exchange(upgrade, 3235, 0, 200).isEmpty());
    QVERIFY(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n"), 3235, 0, 200).isEmpty());

    QByteArray req;
    QVERIFY(waitBootpRequest(&req, 10000));
    QCOMPARE(quint8(req.at(0)), quint8(1));
    QCOMPARE(quint8(req.at(1)), quint8(1));
    QCOMPARE(quint8(req.at(2)), quint8(6));
    // Offset 28 is the hardware address of a BOOTP packet, and 108 below its file name, in which
    // the device sends its board name.
    QCOMPARE(req.mid(28, 6), QByteArray::fromHex("001B2C000001"));
    QCOMPARE(req.mid(108, 9), QByteArray("NVR4410B\0", 9));
    const QByteArray vendor = req.mid(236, 64);
    const QByteArray expectedVendor = QByteArray::fromHex("63825363"
                                                          "2b37"
                                                          "4e56"
                                                          "050001"
                                                          "06010402"
                                                          "0701")
        + QByteArray("\x08NVSIM0001\0\0\0\0\0\0\0", 17)
        + QByteArray::fromHex("090123"
                              "0a000000000000000000000000"
                              "0b0502000801000000"
                              "0cff"
                              "ff");
    // The expected bytes are the cookie (4), the option's code and length (2), its 55 bytes of
    // data and the end mark: 62 of the field's 64. Compared as hexadecimal so that a failure can
    // be read.
    QCOMPARE(vendor.left(expectedVendor.size()).toHex(), expectedVendor.toHex());

    // The same transaction id on the next request.
    QByteArray again;
    QVERIFY(waitBootpRequest(&again, 5000));
    // Unanswered requests repeat their id; badImageKeepsBootLoader() shows that a new attempt has
    // another.
    QCOMPARE(again.mid(4, 4), req.mid(4, 4));

    if (cap) {
        // dumpcap was told to stop after one packet, so it ends by itself once the first request
        // has passed.
        QVERIFY2(cap->state() == QProcess::NotRunning || cap->waitForFinished(15000),
            cap->readAll().constData());
        QString out;
        QVERIFY2(
            lab->run(hostNs, {tshark, QStringLiteral("-r"), capture, QStringLiteral("-V")}, &out),
            qPrintable(lab->lastError()));
        QVERIFY2(out.contains(QStringLiteral("Boot Request (1)")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("00:1b:2c:00:00:01")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Boot file name: NVR4410B")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("(43) Vendor-Specific Information")), qPrintable(out));
        // 55 is the 0x37 that follows the option code in the bytes compared above.
        QVERIFY2(out.contains(QStringLiteral("Length: 55")), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("Malformed")), qPrintable(out));
    }

    // Answer it; a hand-made TFTP server with BSIZE serves the image.
    QUdpSocket tftp;
    QVERIFY(tftp.bind(QHostAddress(QString::fromLatin1(hostIp)), 69));
    QUdpSocket txn;
    // TFTP lets the server answer from a port of its own for each transfer; the device has to
    // follow it there and send its acknowledgements to it.
    QVERIFY(txn.bind(QHostAddress(QString::fromLatin1(hostIp)), 0));
    const QByteArray reply = bootpReply(again, "0a4d0032", "image.bin"); // 10.77.0.50
    // Broadcast, because the device has no address to be reached at until it has read this reply.
    QCOMPARE(bootp->writeDatagram(reply, QHostAddress::Broadcast, 68), qint64(300));

    QNetworkDatagram rrq;
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            if (tftp.hasPendingDatagrams())
                rrq = tftp.receiveDatagram();
            return rrq.isValid();
        },
        10000));
    // The length is given because the text holds zero bytes: 2 + 10 + 6 + 6 + 5 = 29. The literal
    // is broken before 1024 since \\0 directly followed by digits would be read as one longer
    // octal escape.
    QCOMPARE(rrq.data(),
        QByteArray("\x00\x01image.bin\0octet\0BSIZE\0"
                   "1024\0",
            29));
    // The request comes from the address that the BOOTP reply handed out, which shows that the
    // device took it.
    QCOMPARE(rrq.senderAddress(), QHostAddress(QStringLiteral("10.77.0.50")));
    QCOMPARE(rrq.senderPort(), 8192);

    // Waits for opcode 4 with the block number in two bytes, high byte first, so block 5 is 00 04
    // 00 05. Acknowledgements of other blocks are skipped.
    auto waitAck = [&](int block) {
        return NeroviaTest::waitFor(
            [&] {
                while (txn.hasPendingDatagrams()) {
                    const QByteArray a = txn.receiveDatagram().data();
                    if (a == QByteArray("\x00\x04", 2) + char(block >> 8) + char(block & 0xff))
                        return true;
                }
                return false;
            },
            5000);
    };
    // Opcode 6 accepts the option; the device confirms that with an acknowledgement of block 0
    // before any data is sent. The literal is broken before BSIZE because B is a hexadecimal digit
    // and would be drawn into the escape.
    txn.writeDatagram(QByteArray("\x00\x06"
                                 "BSIZE\0"
                                 "1024\0",
                          13),
        rrq.senderAddress(), 8192);
    QVERIFY(waitAck(0));
    // A block shorter than 1024 bytes ends the transfer. 5000 bytes make four full blocks and one
    // of 904; a multiple of 1024 would need an empty block at the end, which the + 1 also
    // provides.
    const int blocks = image.size() / 1024 + 1;
    for (int b = 1; b <= blocks; ++b) {
        const QByteArray data = QByteArray("\x00\x03", 2) + char(b >> 8) + char(b & 0xff)
            + image.mid((b - 1) * 1024, 1024);
        // One block at a time: the next is sent only when this one has been acknowledged.
        txn.writeDatagram(data, rrq.senderAddress(), 8192);
        QVERIFY2(waitAck(b), qPrintable(QStringLiteral("no ACK %1").arg(b)));
    }

    QJsonObject done;
    QVERIFY(waitEvent(QStringLiteral("tftp_done"), nullptr, 5000, &done));
    QCOMPARE(done.value(QStringLiteral("blksize")).toInt(), 1024);
    QCOMPARE(done.value(QStringLiteral("bytes")).toInt(), image.size());
    QCOMPARE(done.value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
    QJsonObject br;
    QVERIFY(waitEvent(QStringLiteral("bootp_reply"), nullptr, 1000, &br));
    QCOMPARE(br.value(QStringLiteral("yiaddr")).toString(), QStringLiteral("10.77.0.50"));
    QCOMPARE(br.value(QStringLiteral("siaddr")).toString(), QStringLiteral("10.77.0.1"));
    QCOMPARE(br.value(QStringLiteral("file")).toString(), QStringLiteral("image.bin"));
    QCOMPARE(br.value(QStringLiteral("mask")).toString(), QStringLiteral("255.255.255.0"));
    QCOMPARE(br.value(QStringLiteral("hostname")).toString(), QStringLiteral("NVR441"));

    // Flashing, starting, and back with the image's version.
    QVERIFY(waitEvent(
        QStringLiteral("state"),
        [](const QJsonObject &o) {
            return o.value(QStringLiteral("to")) == QStringLiteral("operational");
        },
        15000));
    const QList<QByteArray> got
        = exchange(request("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(got.size(), 1);
    const QByteArray info = splitReply(got.first()).piece;
    // The device reports the version and variant written into the image, so they were read from
    // the downloaded data.
    QVERIFY2(info.contains("_BUILD:5.3.1.2.7\r\n"), info.constData());
    QVERIFY2(info.contains("_BUILDVARIANT:BB\r\n"), info.constData());
    const QList<QByteArray> gone = exchange(request("DOWNLOAD-FILE MDAP/1.2",
        {{"FILE-NAME", "mine.ini"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    // Status -7: the file uploaded before the upgrade is gone.
    QCOMPARE(splitReply(gone.value(0)).headers.value("SEQ-NR"), QByteArray("-7"));
    QStringList order;
    for (const QJsonObject &o : events(QStringLiteral("state")))
        order << o.value(QStringLiteral("to")).toString();
    // The complete list since the start, so a state that is missing, repeated or out of order
    // fails.
    QCOMPARE(order.join(QLatin1Char(',')),
        QStringLiteral("entering_bootloader,bootloader,flashing,starting,operational"));
    // The address BOOTP gave was only the bootloader's.
    QString addrs;
    QVERIFY(lab->ip(devNs,
        {QStringLiteral("-4"), QStringLiteral("addr"), QStringLiteral("show"),
            QStringLiteral("d0")},
        &addrs));
    QVERIFY2(!addrs.contains(QStringLiteral("10.77.0.50")), qPrintable(addrs));
}

// Both rows make the device ask for 1024 bytes; they differ in whether the server knows the name
// of the option, and so in the block size that comes about.
void tst_DevSim::tftpAgainstTftpdHpa_data()
{
    QTest::addColumn<QString>("optionName");
    QTest::addColumn<int>("blockSize");
    QTest::addColumn<bool>("oack");
    // tftpd-hpa knows the option as "blksize" only; "BSIZE" it ignores and sends 512 bytes.
    QTest::newRow("BSIZE, ignored") << QStringLiteral("BSIZE") << 512 << false;
    QTest::newRow("blksize, accepted") << QStringLiteral("blksize") << 1024 << true;
}

void tst_DevSim::tftpAgainstTftpdHpa()
{
    QFETCH(QString, optionName);
    QFETCH(int, blockSize);
    QFETCH(bool, oack);
    // The path list replaces the search in PATH, in which the sbin directories are often missing.
    const QString tftpd = QStandardPaths::findExecutable(
        QStringLiteral("in.tftpd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (tftpd.isEmpty())
        QSKIP("in.tftpd (tftpd-hpa) is not installed");
    const QByteArray image
        = makeImage(QStringLiteral("NVR4410B"), QStringLiteral("6.0.0.1.0"), QString(), 40000);
    QVERIFY(!image.isEmpty());
    const QString root = dir->filePath(QStringLiteral("tftproot"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(
        QFile::copy(dir->filePath(QStringLiteral("image.bin")), root + QStringLiteral("/img.bin")));
    // in.tftpd serves only files that everybody may read unless told otherwise, and QTemporaryDir
    // opens its directory to the owner alone, so the way down to the image is opened step by step.
    QFile::setPermissions(dir->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ExeOther | QFileDevice::ReadOther);
    QFile::setPermissions(root,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ExeOther | QFileDevice::ReadOther);
    QFile::setPermissions(
        root + QStringLiteral("/img.bin"), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    // Stays in the foreground, listens on the host's address and takes root as its file tree, so
    // the device asks for plain "img.bin".
    QProcess *server = lab->start(hostNs,
        {tftpd, QStringLiteral("-L"), QStringLiteral("-u"), QStringLiteral("root"),
            QStringLiteral("-a"), QStringLiteral("10.77.0.1:69"), QStringLiteral("-s"), root});
    QVERIFY(server->state() != QProcess::NotRunning);

    // tshark reads the read request off the wire.
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    // tshark's capture engine on its own: it starts without tshark's second of looking for
    // capture plug-ins.
    const QString dumpcap = QStandardPaths::findExecutable(QStringLiteral("dumpcap"));
    const QString capture = dir->filePath(QStringLiteral("tftp.pcap"));
    QProcess *cap = nullptr;
    if (!tshark.isEmpty() && !dumpcap.isEmpty()) {
        // Only the read request goes to port 69; the rest of the transfer uses another server
        // port. One packet is therefore enough.
        cap = lab->start(hostNs,
            {dumpcap, QStringLiteral("-i"), QStringLiteral("h0"), QStringLiteral("-f"),
                QStringLiteral("udp dst port 69"), QStringLiteral("-c"), QStringLiteral("1"),
                QStringLiteral("-w"), capture});
        QVERIFY(NeroviaTest::waitFor(
            [&] {
                return cap->state() == QProcess::NotRunning
                    || cap->peek(4096).contains("Capturing on");
            },
            15000));
        QTest::qWait(300);
    }
    // Starts in the bootloader straight away, without an upgrade command, and with a flag value
    // that the next request must show.
    QVERIFY(startSim({QStringLiteral("--bootloader"), QStringLiteral("--bootloader-flags"),
        QStringLiteral("0x04"), QStringLiteral("--bootp-interval"), QStringLiteral("500"),
        QStringLiteral("--tftp-option-name"), optionName, QStringLiteral("--flash-time"),
        QStringLiteral("0"), QStringLiteral("--boot-time"), QStringLiteral("0")}));
    QByteArray req;
    QVERIFY(waitBootpRequest(&req, 10000));
    // 236 is the start of the vendor field. There the cookie and the option head take 6 bytes, and
    // the data before the flags 10 more, as the bytes in upgradeCycle() show.
    QCOMPARE(quint8(req.at(236 + 16)), quint8(0x04)); // sub-tag 7: the flags
    QCOMPARE(
        bootp->writeDatagram(bootpReply(req, "0a4d0033", "img.bin"), QHostAddress::Broadcast, 68),
        qint64(300));
    QJsonObject done;
    // On failure the server's output is printed, since the cause may lie on its side.
    QVERIFY2(waitEvent(QStringLiteral("tftp_done"), nullptr, 20000, &done),
        qPrintable(QString::fromLocal8Bit(server->readAll())));
    // Where the server ignored the option, the device has to fall back to the 512 bytes of plain
    // TFTP and still get the whole image.
    QCOMPARE(done.value(QStringLiteral("blksize")).toInt(), blockSize);
    QCOMPARE(done.value(QStringLiteral("oack")).toBool(), oack);
    if (cap) {
        QVERIFY2(cap->state() == QProcess::NotRunning || cap->waitForFinished(15000),
            cap->readAll().constData());
        QString out;
        QVERIFY2(
            lab->run(hostNs, {tshark, QStringLiteral("-r"), capture, QStringLiteral("-V")}, &out),
            qPrintable(lab->lastError()));
        QVERIFY2(out.contains(QStringLiteral("Opcode: Read Request (1)")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Source File: img.bin")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Type: octet")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Source Port: 8192")), qPrintable(out));
        // The device asks for 1024 in both rows, also where the server goes on to ignore it.
        QVERIFY2(out.contains(optionName + QStringLiteral(" = 1024")), qPrintable(out));
        QVERIFY2(!out.contains(QStringLiteral("Malformed")), qPrintable(out));
    }
    QCOMPARE(done.value(QStringLiteral("bytes")).toInt(), image.size());
    QCOMPARE(done.value(QStringLiteral("sha256")).toString(),
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
    // The build is compared too, so the state counts only with the version of the new image.
    QVERIFY(waitEvent(
        QStringLiteral("state"),
        [](const QJsonObject &o) {
            return o.value(QStringLiteral("to")) == QStringLiteral("operational")
                && o.value(QStringLiteral("build")) == QStringLiteral("6.0.0.1.0");
        },
        10000));
    const QList<QByteArray> got = exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n"));
    QCOMPARE(got.size(), 1);
}

// The image is made for the board OTHERBRD while the device is an NVR4410B: the download succeeds,
// the device refuses the image and stays in its bootloader.
void tst_DevSim::badImageKeepsBootLoader()
{
    const QByteArray image
        = makeImage(QStringLiteral("OTHERBRD"), QStringLiteral("6.0.0.1.0"), QString(), 2000);
    QVERIFY(!image.isEmpty());
    QVERIFY(startSim({QStringLiteral("--bootloader"), QStringLiteral("--bootp-interval"),
        QStringLiteral("200"), QStringLiteral("--tftp-bsize"), QStringLiteral("0")}));
    QByteArray req;
    QVERIFY(waitBootpRequest(&req, 10000));
    QUdpSocket tftp;
    // Here one socket takes the request and sends the data, so the transfer stays on port 69.
    QVERIFY(tftp.bind(QHostAddress(QString::fromLatin1(hostIp)), 69));
    bootp->writeDatagram(bootpReply(req, "0a4d0034", "bad.bin"), QHostAddress::Broadcast, 68);
    QNetworkDatagram rrq;
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            if (tftp.hasPendingDatagrams())
                rrq = tftp.receiveDatagram();
            return rrq.isValid();
        },
        10000));
    // Without a block size option: the request ends after the mode, and 512-byte blocks follow.
    QCOMPARE(rrq.data(),
        QByteArray("\x00\x01"
                   "bad.bin\0octet\0",
            16));
    // 2000 bytes make three full blocks and one of 464, so four. No option was asked for, so block
    // 1 follows the request directly.
    for (int b = 1; b <= image.size() / 512 + 1; ++b) {
        const QByteArray data = QByteArray("\x00\x03", 2) + char(b >> 8) + char(b & 0xff)
            + image.mid((b - 1) * 512, 512);
        tftp.writeDatagram(data, rrq.senderAddress(), quint16(rrq.senderPort()));
        QVERIFY(NeroviaTest::waitFor(
            [&] {
                while (tftp.hasPendingDatagrams()) {
                    if (tftp.receiveDatagram().data()
                        == QByteArray("\x00\x04", 2) + char(b >> 8) + char(b & 0xff))
                        return true;
                }
                return false;
            },
            5000));
    }
    QJsonObject e;
    QVERIFY(waitEvent(QStringLiteral("image"), nullptr, 5000, &e));
    QCOMPARE(e.value(QStringLiteral("ok")).toBool(), false);
    // It asks again, now with flag 0x02 (invalid download).
    while (bootp->hasPendingDatagrams())
        bootp->receiveDatagram();
    QByteArray next;
    // A request of the first attempt may still be under way after the queue was emptied; only a
    // changed transaction id marks the new attempt.
    QVERIFY(NeroviaTest::waitFor(
        [&] { return waitBootpRequest(&next, 3000) && next.mid(4, 4) != req.mid(4, 4); }, 10000));
    QCOMPARE(quint8(next.at(236 + 16)), quint8(0x02));
    // A device in its bootloader does not answer a search.
    QVERIFY(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n"), 3235, 0, 300).isEmpty());
}

void tst_DevSim::manyDevicesShareOneSocket()
{
    QVERIFY(startSim({QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--id-prefix"),
        QStringLiteral("LAB")}));
    const QList<QByteArray> got = exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n"), 3235, 3);
    QCOMPARE(got.size(), 3);
    QStringList ids;
    // The replies may come in any order, hence the sorting before the comparison.
    for (const QByteArray &g : got)
        ids << QString::fromLatin1(splitReply(g).headers.value("ANT-ID"));
    ids.sort();
    QCOMPARE(ids,
        QStringList(
            {QStringLiteral("LAB0001"), QStringLiteral("LAB0002"), QStringLiteral("LAB0003")}));
    // All three read the request from the shared socket; only the one named in TO-ANT may answer.
    const QList<QByteArray> one
        = exchange(request("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "LAB0002"}}));
    QCOMPARE(one.size(), 1);
    // The last byte of the hardware address follows the number of the device.
    QVERIFY(splitReply(one.first()).piece.contains("_MACADDR:00:1B:2C:00:00:02\r\n"));
    // An id that none of them has. All three must answer the search that follows before the
    // silence counts as proven.
    const QString answered = answersBeforeSearch(
        request("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "LAB0009"}}), 3235, 3);
    QVERIFY2(answered.isEmpty(), qPrintable(answered));
}

void tst_DevSim::faultIgnoreFirst()
{
    QVERIFY(startSim({QStringLiteral("--ignore-first"), QStringLiteral("2")}));
    const QByteArray info = request("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}});
    // A search is no request: the device answers it and goes on ignoring.
    for (int i = 0; i < 2; ++i) {
        const QString answered = answersBeforeSearch(info);
        QVERIFY2(answered.isEmpty(), qPrintable(answered));
    }
    QCOMPARE(exchange(info).size(), 1);
    // Exactly the two ignored requests are logged as faults; the searches sent in between are not.
    QCOMPARE(events(QStringLiteral("fault")).size(), 2);
}

void tst_DevSim::faultAbortOnce()
{
    QVERIFY(startSim({QStringLiteral("--abort-once")}));
    const QByteArray info = request("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}});
    QList<QByteArray> got = exchange(info);
    QCOMPARE(got.size(), 1);
    // The first request gets status -2, and the same request sent again is answered normally.
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("-2"));
    QCOMPARE(CMdapReply(QString::fromLatin1(got.first())).status(), int(CMdapReply::Aborted));
    got = exchange(info);
    QCOMPARE(got.size(), 1);
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("1 DONE"));
}

void tst_DevSim::faultBadChecksumOnce()
{
    QVERIFY(startSim({QStringLiteral("--bad-checksum-once")}));
    const QByteArray cli = request("EXEC-CLI MDAP/1.2",
        {{"CLI-CMD", "language list"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}});
    QList<QByteArray> got = exchange(cli);
    QCOMPARE(got.size(), 1);
    Reply r = splitReply(got.first());
    QVERIFY2(r.ok, qPrintable(r.why)); // the datagram itself is sound
    // Only the checksum of the content is wrong, so a host that looked at the datagram alone would
    // accept this reply.
    QVERIFY(checksum(r.piece.left(r.piece.size() - 2)) != r.piece.right(2));
    // The host asks again with RESEND-REPLY-, and gets it right.
    got = exchange(request("RESEND-REPLY-EXEC-CLI MDAP/1.2",
        {{"CLI-CMD", "language list"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(got.size(), 1);
    r = splitReply(got.first());
    // The fault was used up by the first reply.
    QCOMPARE(checksum(r.piece.left(r.piece.size() - 2)), r.piece.right(2));
}

void tst_DevSim::faultStall()
{
    QByteArray file(4000, 'x');
    QFile f(dir->filePath(QStringLiteral("s.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    QVERIFY(startSim({QStringLiteral("--stall-after"), QStringLiteral("2"),
        QStringLiteral("--file"), QStringLiteral("s.ini=") + f.fileName()}));
    // Builds the request for one datagram of the download; the file name goes into the first one
    // only.
    auto dl = [](int seq) {
        Headers h;
        if (seq == 1)
            h.append(qMakePair(QByteArray("FILE-NAME"), QByteArray("s.ini")));
        h.append(qMakePair(QByteArray("SEQ-NR"), QByteArray(QByteArray::number(seq))));
        h.append(qMakePair(QByteArray("TO-ANT"), QByteArray("NVSIM0001")));
        return request("DOWNLOAD-FILE MDAP/1.2", h);
    };
    // --stall-after 2 lets two datagrams through; the third is then ignored however often it is
    // asked for.
    QCOMPARE(exchange(dl(1)).size(), 1);
    QCOMPARE(exchange(dl(2)).size(), 1);
    for (int i = 0; i < 2; ++i) {
        const QString answered = answersBeforeSearch(dl(3));
        QVERIFY2(answered.isEmpty(), qPrintable(answered));
    }
    // Only that transfer is lost: a new one runs to its end.
    QList<Reply> replies;
    QString error;
    transfer("DOWNLOAD-FILE MDAP/1.2",
        {{"FILE-NAME", "s.ini"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}},
        {{"SEQ-NR", ""}, {"TO-ANT", "NVSIM0001"}}, &replies, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // 4000 bytes and the checksum are 4002: three pieces of 1016 and one of 954.
    QCOMPARE(replies.size(), 4);
}

void tst_DevSim::passwordChangesAfterLoad()
{
    QVERIFY(startSim({QStringLiteral("--password"), QStringLiteral("old"),
        QStringLiteral("--password-after-load"), QStringLiteral("new")}));
    // This load is answered with the old password and makes the new one valid. No user name was
    // set at the start, so none is sent.
    QList<QByteArray> got = exchange(request("EXEC-CLI MDAP/1.2",
        {{"CLI-CMD", "config load load_ip=yes persistent=yes"}, {"SEQ-NR", "1"},
            {"TO-ANT", "NVSIM0001"}, {"USER-PWD", "old"}}));
    QCOMPARE(got.size(), 1);
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("1 DONE"));
    got = exchange(
        request("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}, {"USER-PWD", "old"}}));
    // value(0) turns a missing reply into an empty array, and the comparison fails instead of
    // crashing.
    QCOMPARE(splitReply(got.value(0)).headers.value("SEQ-NR"), QByteArray("-1"));
    got = exchange(
        request("INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}, {"USER-PWD", "new"}}));
    QCOMPARE(splitReply(got.value(0)).headers.value("SEQ-NR"), QByteArray("1 DONE"));
    QVERIFY(!events(QStringLiteral("password_changed")).isEmpty());
}

void tst_DevSim::getHttpAndSoap()
{
    QVERIFY(startSim({}));
    QList<QByteArray> got = exchange(request("GET-HTTP MDAP/1.2",
        {{"FILE-NAME", "/status.html?a=<b>"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(got.size(), 1);
    Reply r = splitReply(got.first());
    QVERIFY2(r.ok, qPrintable(r.why));
    QCOMPARE(r.startLine, QByteArray("REPLY-GET-HTTP MDAP/1.2"));
    // The path comes back inside a page, so its angle brackets must be escaped.
    QVERIFY2(r.piece.contains("/status.html?a=&lt;b&gt;"), r.piece.constData());
    QCOMPARE(checksum(r.piece.left(r.piece.size() - 2)), r.piece.right(2));

    const QByteArray body = "<s:Envelope><s:Body><u:GetInfo/></s:Body></s:Envelope>";
    // The whole body fits into one datagram, hence "1 DONE" already in the request.
    got = exchange(request("EXEC-SOAP MDAP/1.2",
        {{"SEQ-NR", "1 DONE"}, {"SOAPACTION", "urn:nerovia:service:Device:1#GetInfo"},
            {"TO-ANT", "NVSIM0001"}},
        body + checksum(body)));
    QCOMPARE(got.size(), 1);
    r = splitReply(got.first());
    QCOMPARE(r.headers.value("SEQ-NR"), QByteArray("1 DONE"));
    // The name in the answer is that of the action with Response added.
    QVERIFY2(r.piece.contains("<u:GetInfoResponse/>"), r.piece.constData());
    // A body whose checksum is wrong: status -6.
    got = exchange(request("EXEC-SOAP MDAP/1.2",
        {{"SEQ-NR", "1 DONE"}, {"SOAPACTION", "x#GetInfo"}, {"TO-ANT", "NVSIM0001"}}, body + "00"));
    QCOMPARE(splitReply(got.value(0)).headers.value("SEQ-NR"), QByteArray("-6"));
}

void tst_DevSim::versionOneZeroOnly()
{
    QVERIFY(startSim({QStringLiteral("--mdap10-only")}));
    // A search of version 1.1 stays unanswered; the same device is then found through the 1.0
    // group.
    QVERIFY(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n"), 3235, 0, 500).isEmpty());
    QList<QByteArray> got = exchange(withChecksum("ANT-SEARCH MDAP/1.0\r\n"), 65000);
    QCOMPARE(got.size(), 1);
    QCOMPARE(splitReply(got.first()).headers.value("MDAP-VERSION"), QByteArray("1.0"));
    got = exchange(request("INFO MDAP/1.1", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}), 65000);
    QCOMPARE(got.size(), 1);
    // The request reaches the device on the 1.0 port but names version 1.1 in its start line,
    // which gives status -13.
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), QByteArray("-13"));
}

// With TP version 1.0.0 the two list commands are refused like unknown ones (-3), while
// downloading a file still works.
void tst_DevSim::oldDeviceHasNoLists()
{
    QVERIFY(startSim({QStringLiteral("--tp-version"), QStringLiteral("1.0.0")}));
    QList<QByteArray> got = exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n"));
    QCOMPARE(splitReply(got.value(0)).headers.value("TP-VERSION"), QByteArray("1.0.0"));
    for (const QByteArray &cmd : {QByteArray("config list"), QByteArray("language list")}) {
        got = exchange(request(
            "EXEC-CLI MDAP/1.2", {{"CLI-CMD", cmd}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
        QCOMPARE(splitReply(got.value(0)).headers.value("SEQ-NR"), QByteArray("-3"));
    }
    got = exchange(request("DOWNLOAD-FILE MDAP/1.2",
        {{"FILE-NAME", "user.ini"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(splitReply(got.value(0)).headers.value("SEQ-NR"), QByteArray("1 DONE"));
}

void tst_DevSim::missingIspDef_data()
{
    QTest::addColumn<bool>("missing");
    QTest::newRow("present") << false;
    QTest::newRow("missing") << true;
}

void tst_DevSim::missingIspDef()
{
    QFETCH(bool, missing);
    QVERIFY(startSim(missing ? QStringList {QStringLiteral("--no-isp-def")} : QStringList()));
    const QList<QByteArray> got = exchange(request("DOWNLOAD-FILE MDAP/1.2",
        {{"FILE-NAME", "isp.def"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}}));
    QCOMPARE(got.size(), 1);
    // Present or not, there is one reply; only its status tells the two cases apart.
    QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"),
        missing ? QByteArray("-7") : QByteArray("1 DONE"));
}

void tst_DevSim::repeatedDatagramGetsSameReply()
{
    QFile f(dir->filePath(QStringLiteral("r.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // With the checksum 2502 bytes, so three datagrams: 1016, 1016 and 470.
    f.write(QByteArray(2500, 'r'));
    f.close();
    QVERIFY(startSim({QStringLiteral("--file"), QStringLiteral("r.ini=") + f.fileName()}));
    const QByteArray first = request("DOWNLOAD-FILE MDAP/1.2",
        {{"FILE-NAME", "r.ini"}, {"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0001"}});
    const QByteArray second
        = request("DOWNLOAD-FILE MDAP/1.2", {{"SEQ-NR", "2"}, {"TO-ANT", "NVSIM0001"}});
    const QList<QByteArray> a = exchange(first);
    const QList<QByteArray> b = exchange(second);
    const QList<QByteArray> again = exchange(second); // the host's reply timed out: same again
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    // Byte for byte the same. Had the repeated request moved the transfer on, the host would have
    // lost a piece.
    QCOMPARE(again, b);
    QCOMPARE(splitReply(b.first()).headers.value("SEQ-NR"), QByteArray("2"));
    const QByteArray third
        = request("DOWNLOAD-FILE MDAP/1.2", {{"SEQ-NR", "3"}, {"TO-ANT", "NVSIM0001"}});
    QCOMPARE(splitReply(exchange(third).value(0)).headers.value("SEQ-NR"), QByteArray("3 DONE"));
    // Past the end: NoMoreData (-11).
    const QByteArray fourth
        = request("DOWNLOAD-FILE MDAP/1.2", {{"SEQ-NR", "4"}, {"TO-ANT", "NVSIM0001"}});
    QCOMPARE(splitReply(exchange(fourth).value(0)).headers.value("SEQ-NR"), QByteArray("-11"));
}

void tst_DevSim::badDatagramsAreDropped_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QByteArray>("status"); // empty: no answer at all
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one byte") << QByteArray("x") << QByteArray();
    QTest::newRow("binary") << QByteArray("\x00\xff\x10\x80\x00\x00", 6) << QByteArray();
    // Below the 65507 bytes that one UDP datagram over IPv4 can hold, so it can be sent; the
    // network splits it into fragments.
    QTest::newRow("huge") << QByteArray(60000, 'A') << QByteArray();
    QTest::newRow("a reply") << withChecksum("REPLY-INFO MDAP/1.2\r\nANT-ID:NVSIM0001\r\n")
                             << QByteArray();
    // The checksum is right, so it is the header line without a colon that has the datagram
    // dropped.
    QTest::newRow("no colon") << withChecksum("INFO MDAP/1.2\r\nTO-ANT NVSIM0001\r\n")
                              << QByteArray();
    QTest::newRow("version 0.9") << request("INFO MDAP/0.9", {{"TO-ANT", "NVSIM0001"}})
                                 << QByteArray();
    QTest::newRow("other device") << request(
        "INFO MDAP/1.2", {{"SEQ-NR", "1"}, {"TO-ANT", "NVSIM0002"}})
                                  << QByteArray();
    QTest::newRow("negative seq") << request(
        "INFO MDAP/1.2", {{"SEQ-NR", "-5"}, {"TO-ANT", "NVSIM0001"}})
                                  << QByteArray("-5");
    // The number is larger than 64 bits can hold; it gets the same status as a negative one.
    QTest::newRow("seq overflow") << request(
        "INFO MDAP/1.2", {{"SEQ-NR", "99999999999999999999"}, {"TO-ANT", "NVSIM0001"}})
                                  << QByteArray("-5");
    // The content checksum is correct, which leaves the characters that are not Base64 as the
    // reason for -12.
    QTest::newRow("bad Base64") << request("UPLOAD-FILE MDAP/1.2",
        {{"ENC-BASE64", "1"}, {"FILE-NAME", "b.ini"}, {"SEQ-NR", "1 DONE"},
            {"TO-ANT", "NVSIM0001"}},
        "!!!!" + checksum("!!!!"))
                                << QByteArray("-12");
    // Content and numbering are in order; only FILE-NAME is missing.
    QTest::newRow("upload without name") << request("UPLOAD-FILE MDAP/1.2",
        {{"SEQ-NR", "1 DONE"}, {"TO-ANT", "NVSIM0001"}}, "abc" + checksum("abc"))
                                         << QByteArray("-3");
}

void tst_DevSim::badDatagramsAreDropped()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QByteArray, status);
    QVERIFY(startSim({}));
    // Silence is proven through a search that follows the datagram; a status is read from the
    // single reply.
    if (status.isEmpty()) {
        const QString answered = answersBeforeSearch(datagram);
        QVERIFY2(answered.isEmpty(), qPrintable(answered));
    } else {
        const QList<QByteArray> got = exchange(datagram, 3235, 1, 3000);
        QCOMPARE(got.size(), 1);
        QCOMPARE(splitReply(got.first()).headers.value("SEQ-NR"), status);
    }
    // And it carries on.
    QVERIFY(sim->state() == QProcess::Running);
    // A process that runs could still be stuck, so it has to answer once more.
    QCOMPARE(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n")).size(), 1);
}

void tst_DevSim::helpListsOptions()
{
    QProcess p;
    p.start(QStringLiteral(NEROVIA_DEVSIM_PATH), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput();
    for (const char *opt : {"--interface", "--count", "--id-prefix", "--board", "--build",
             "--variant", "--tp-version", "--mdap10-only", "--bootloader", "--bootloader-flags",
             "--password", "--password-after-load", "--no-isp-def", "--file", "--languages",
             "--flash-time", "--bootp-interval", "--tftp-bsize", "--ignore-first", "--abort-once",
             "--bad-checksum-once", "--stall-after", "--log", "--write-image"})
        QVERIFY2(out.contains(opt), opt);
    p.start(QStringLiteral(NEROVIA_DEVSIM_PATH), {QStringLiteral("--count"), QStringLiteral("x")});
    QVERIFY(p.waitForFinished(10000));
    // A value that is not a number ends the program with code 2.
    QCOMPARE(p.exitCode(), 2);
}

void tst_DevSim::replyUnicast()
{
    QVERIFY(startSim({QStringLiteral("--reply-unicast")}));
    // exchange() listens for the group's replies and would miss this one, which comes back to the
    // sending socket.
    tx->writeDatagram(withChecksum("ANT-SEARCH MDAP/1.1\r\n"), group11, 3235);
    QNetworkDatagram dg;
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            if (tx->hasPendingDatagrams())
                dg = tx->receiveDatagram();
            return dg.isValid();
        },
        3000));
    QVERIFY(dg.data().startsWith("REPLY-ANT-SEARCH MDAP/1.1\r\n"));
    QCOMPARE(dg.senderAddress(), QHostAddress(QString::fromLatin1(devIp)));
    QCOMPARE(splitReply(dg.data()).headers.value("TO-HOST"), toHost());
    // The reply must not have gone to the group as well.
    QVERIFY(!rx->hasPendingDatagrams());
}

void tst_DevSim::bootLoadersShareThePort()
{
    QVERIFY(
        startSim({QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--bootloader"),
            QStringLiteral("--bootp-interval"), QStringLiteral("300")}));
    // Keyed by hardware address. Both devices keep repeating their requests, so a later one
    // replaces the earlier one and the size reaches 2 only when both have been heard.
    QMap<QByteArray, QByteArray> byMac;
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            QByteArray req;
            if (waitBootpRequest(&req, 1000))
                byMac.insert(req.mid(28, 6).toHex(), req);
            return byMac.size() == 2;
        },
        10000));
    const QByteArray second = byMac.value("001b2c000002");
    // 254 is the vendor field at 236 plus 18: the id follows its tag, which comes right after the
    // flags at offset 16.
    QCOMPARE(second.mid(254, 9), QByteArray("NVSIM0002")); // sub-tag 8
    QVERIFY(byMac.value("001b2c000001").mid(4, 4) != second.mid(4, 4));

    QUdpSocket tftp;
    QVERIFY(tftp.bind(QHostAddress(QString::fromLatin1(hostIp)), 69));
    // Both devices hear the broadcast. The reply carries the transaction id and hardware address
    // of the second one, so the first has to ignore it.
    bootp->writeDatagram(bootpReply(second, "0a4d0035", "two.bin"), QHostAddress::Broadcast, 68);
    QNetworkDatagram rrq;
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            if (tftp.hasPendingDatagrams())
                rrq = tftp.receiveDatagram();
            return rrq.isValid();
        },
        10000));
    // The first device uses 8192; the second takes the next port, which keeps their transfers
    // apart on one host.
    QCOMPARE(rrq.senderPort(), 8193); // the second device's port
    // TFTP error packet, opcode 5 with code 1: 4 bytes and 15 of text. The literal is broken
    // before File because F is a hexadecimal digit and would be read as part of the escape.
    tftp.writeDatagram(QByteArray("\x00\x05\x00\x01"
                                  "File not found\0",
                           19),
        rrq.senderAddress(), quint16(rrq.senderPort()));
    QJsonObject failed;
    QVERIFY(waitEvent(QStringLiteral("tftp_failed"), nullptr, 5000, &failed));
    QCOMPARE(failed.value(QStringLiteral("dev")).toString(), QStringLiteral("NVSIM0002"));
    QVERIFY(failed.value(QStringLiteral("reason"))
                .toString()
                .contains(QStringLiteral("File not found")));
    // The first device was never answered and took nothing.
    for (const QJsonObject &o : events(QStringLiteral("bootp_reply")))
        QCOMPARE(o.value(QStringLiteral("dev")).toString(), QStringLiteral("NVSIM0002"));
}

void tst_DevSim::interfaceByAddress()
{
    QFile::remove(logPath);
    // Started directly, as startSim() would name the interface d0 instead of giving its address.
    sim = lab->start(devNs,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
            QString::fromLatin1(devIp), QStringLiteral("--log"), logPath});
    QVERIFY(waitEvent(QStringLiteral("ready"), nullptr, 10000));
    QJsonObject started;
    QVERIFY(waitEvent(QStringLiteral("started"), nullptr, 1000, &started));
    // The address was resolved to the interface that carries it.
    QCOMPARE(started.value(QStringLiteral("interface")).toString(), QStringLiteral("d0"));
    QCOMPARE(exchange(withChecksum("ANT-SEARCH MDAP/1.1\r\n")).size(), 1);

    QString out;
    // No interface has this address, so the program must end with an error and say why.
    QVERIFY(!lab->run(devNs,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
            QStringLiteral("10.99.99.99")},
        &out));
    QVERIFY2(out.contains(QStringLiteral("no interface")), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_DevSim)
#include "tst_devsim.moc"
