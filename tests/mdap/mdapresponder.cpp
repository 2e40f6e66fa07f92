// A scripted device for the client tests. It runs in a network namespace of its own, hears
// requests on the group, answers them by the script named on the command line, and prints
// every request it hears on stdout ("RX <escaped datagram>"), after "READY" once it listens.
//
//     mdapresponder <interface> <script> [count] [--v10] [--id ANT-ID]
//
// The script "forge" plays another host on the link: it answers no search, and every request
// for the identifier with content of its own, at once.
//
// The message format is written out here by hand rather than with the library under test.

#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QStringList>
#include <QUdpSocket>

#include <cstdio>

namespace {

QByteArray antId = "NVT-DEV-1";

// XORs all bytes and writes the result as two upper-case hex digits: bytes 01 and 02 give "03", an
// empty text gives "00". The padding matters because the readers here take exactly two characters
// off the end.
QByteArray checksum(const QByteArray &text)
{
    uint sum = 0;
    for (char c : text)
        sum ^= uchar(c);
    return QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

struct Request
{
    // Set when the method came with the RESEND-REPLY- prefix; `method` holds the name without it.
    bool resend = false;
    QByteArray method;
    QByteArray version;
    QMap<QByteArray, QByteArray> headers;
    QByteArray content;
    // Stays 0 when SEQ-NR is missing or is no number.
    int seq = 0;
    bool done = false;
};

// Splits a datagram into start line, headers and content. Returns false for a wrong checksum and
// for replies, and `r` may then be partly filled.
bool parseRequest(const QByteArray &dgram, Request *r)
{
    if (dgram.size() < 2 || checksum(dgram.chopped(2)) != dgram.right(2))
        return false;
    const QByteArray body = dgram.chopped(2);
    const qsizetype blank = body.indexOf("\r\n\r\n");
    const QByteArray head = blank < 0 ? body : body.left(blank);
    if (blank >= 0)
        r->content = body.mid(blank + 4);
    const QList<QByteArray> lines = head.split('\n');
    QByteArray start = lines.value(0).trimmed();
    // Replies travel on the same group as requests, so the device's own must be dropped here.
    if (start.startsWith("REPLY-"))
        return false;
    if (start.startsWith("RESEND-REPLY-")) {
        r->resend = true;
        start = start.mid(13);
    }
    r->method = start.left(start.indexOf(' '));
    r->version = start.mid(start.indexOf(' ') + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Only the first colon separates, so a value may contain more of them. A line without a
        // name is skipped, as is the empty one after the last line break.
        if (colon > 0)
            r->headers.insert(line.left(colon), line.mid(colon + 1));
    }
    const QByteArray seq = r->headers.value("SEQ-NR");
    // "3 DONE" gives seq 3 and done true; a plain "3" leaves done false.
    r->seq = seq.split(' ').value(0).toInt();
    r->done = seq.contains("DONE");
    return true;
}

class Responder : public QObject
{
public:
    Responder(const QString &ifName, const QString &script, int count, bool v10)
        : script(script)
        , count(count)
        , group(v10 ? QStringLiteral("239.255.255.0") : QStringLiteral("224.0.0.103"))
        , port(v10 ? 65000 : 3235)
        , version(v10 ? "MDAP/1.0" : "MDAP/1.1")
    {
        iface = QNetworkInterface::interfaceFromName(ifName);
        connect(&socket, &QUdpSocket::readyRead, this, &Responder::readAll);
    }

    bool start()
    {
        // The socket has to be bound before it can join a group.
        if (!socket.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress))
            return fail("bind");
        if (!socket.joinMulticastGroup(group, iface))
            return fail("join");
        socket.setMulticastInterface(iface);
        return true;
    }

private:
    bool fail(const char *what)
    {
        // Goes to stdout because the test waits there for either READY or ERROR.
        fprintf(stdout, "ERROR %s: %s\n", what, qPrintable(socket.errorString()));
        fflush(stdout);
        return false;
    }

    void readAll()
    {
        // Reads until nothing is pending, since one readyRead may stand for several datagrams.
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram(8192);
            const QByteArray data = datagram.data();
            Request r;
            if (!parseRequest(data, &r))
                continue;
            QByteArray escaped = data;
            // Backslashes are doubled first; done last, this would also double those just written
            // for \r and \n. The result keeps each datagram on one output line.
            escaped.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n");
            fprintf(stdout, "RX %s\n", escaped.constData());
            fflush(stdout);
            toHost = datagram.senderAddress().toString().toLatin1() + ':'
                + QByteArray::number(datagram.senderPort());
            handle(r);
        }
    }

    // One reply datagram. Extra headers replace the defaults; an empty value removes one.
    void reply(const Request &r, const QByteArray &seq, const QByteArray &content = QByteArray(),
        const QMap<QByteArray, QByteArray> &extra = {})
    {
        QMap<QByteArray, QByteArray> headers;
        headers.insert("ANT-ID", antId);
        headers.insert("TO-HOST", toHost);
        // A null `seq` leaves the header out, as the answer to a search does.
        if (!seq.isNull())
            headers.insert("SEQ-NR", seq);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            if (it.value().isEmpty())
                headers.remove(it.key());
            else
                headers.insert(it.key(), it.value());
        }
        // "#METHOD" and "#VERSION" are not headers: they replace parts of the start line and are
        // taken out of the map before it is written.
        const QByteArray method = extra.value("#METHOD", r.method);
        headers.remove("#METHOD");
        const QByteArray ver = extra.value("#VERSION", version);
        headers.remove("#VERSION");
        QByteArray dgram = "REPLY-" + method + ' ' + ver + "\r\n";
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            dgram += it.key() + ':' + it.value() + "\r\n";
        if (!content.isEmpty())
            dgram += "\r\n" + content;
        // Covers the whole datagram, content included. The checksum that sealed() puts on the
        // content is a second one inside it, spanning all pieces of a reply.
        dgram += checksum(dgram);
        socket.writeDatagram(dgram, group, port);
    }

    static QByteArray sealed(const QByteArray &text) { return text + checksum(text); }

    // One branch per scripted behaviour of the peer, side by side.
    // NOLINTNEXTLINE(readability-function-cognitive-complexity)
    void handle(const Request &r)
    {
        const QByteArray seq = QByteArray::number(r.seq);
        if (r.method == "ANT-SEARCH") {
            if (script == QLatin1String("forge"))
                return;
            reply(r, QByteArray(), QByteArray(), {{"ANT-NAME", "Scripted modem"}});
            return;
        }
        ++heard;
        if (script == QLatin1String("noreply"))
            return;
        if (script == QLatin1String("forge")) {
            reply(r, seq + " DONE", sealed("forged by another host"), {{"#VERSION", r.version}});
            return;
        }

        if (script == QLatin1String("three")) {
            // Content "alpha-beta-gamma" with its checksum, in three datagrams.
            const QByteArray all = sealed("alpha-beta-gamma");
            const QList<QByteArray> pieces = {all.left(6), all.mid(6, 5), all.mid(11)};
            if (r.seq >= 1 && r.seq <= 3)
                reply(r, r.seq == 3 ? seq + " DONE" : seq, pieces.at(r.seq - 1));
            return;
        }
        if (script == QLatin1String("badsum")) {
            // The first `count` replies carry a wrong content checksum.
            const QByteArray text = "result of " + r.headers.value("CLI-CMD", "?");
            ++replies;
            reply(r, seq + " DONE", replies <= count ? text + "00" : sealed(text));
            return;
        }
        if (script == QLatin1String("status") || script == QLatin1String("statusalways")) {
            // Status `count` for the first reply (all replies with "always"), then good ones.
            ++replies;
            if (replies == 1 || script == QLatin1String("statusalways"))
                reply(r, QByteArray::number(count));
            else
                reply(r, seq + " DONE", sealed("fine"));
            return;
        }
        if (script == QLatin1String("filters")) {
            handleFilters(r, seq);
            return;
        }
        if (script == QLatin1String("upload")) {
            // Acknowledges every piece; checks the whole content once the last piece is in.
            if (r.seq == 1)
                uploaded.clear();
            uploaded += r.content;
            if (!r.done) {
                reply(r, seq);
                return;
            }
            const bool ok
                = uploaded.size() >= 2 && checksum(uploaded.chopped(2)) == uploaded.right(2);
            fprintf(stdout, "UPLOADED %lld %s\n", qint64(uploaded.size()), ok ? "ok" : "bad");
            fflush(stdout);
            reply(r, ok ? seq + " DONE" : QByteArray("-6"));
            return;
        }
        if (script == QLatin1String("base64")) {
            reply(r, seq + " DONE", sealed(QByteArray("\x00\x01\x02\xfe\xff", 5).toBase64()),
                {{"ENC-BASE64", "1"}});
            return;
        }
        if (script == QLatin1String("badbase64")) {
            reply(r, seq + " DONE", sealed("!!!!"), {{"ENC-BASE64", "1"}});
            return;
        }
        if (script == QLatin1String("latin1")) {
            // Echoes the command line; bytes above 127 travel as they are.
            reply(r, seq + " DONE", sealed(r.headers.value("CLI-CMD") + " \xff\x80"));
            return;
        }
        if (script == QLatin1String("garbage")) {
            // Junk of every kind first, then the real reply.
            QByteArray noise(8000, '\0');
            quint32 x = 12345;
            for (char &c : noise) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 24);
            }
            socket.writeDatagram(noise, group, port);
            socket.writeDatagram("REPLY-" + QByteArray(100, '\xff'), group, port);
            const QByteArray good = "REPLY-INFO " + version + "\r\nANT-ID:" + antId
                + "\r\nSEQ-NR:1 DONE\r\nTO-HOST:" + toHost + "\r\n";
            socket.writeDatagram(good, group, port); // no checksum
            socket.writeDatagram(sealed(good).chopped(5) + checksum(sealed(good).chopped(5)), group,
                port); // cut short, sealed again
            socket.writeDatagram("REPLY-INFO \xc3\xa9\xe2\x82\xac", group, port);
            socket.writeDatagram(sealed("REPLY-INFO MDAP/1.1\r\nno colon here\r\n"), group, port);
            reply(r, seq + " DONE", sealed("fine"));
            return;
        }
        if (script == QLatin1String("endless")) {
            // Pieces of `count` characters, and never the last one.
            reply(r, seq, QByteArray(count, 'z'));
            return;
        }
        if (script == QLatin1String("good")) {
            reply(r, seq + " DONE", sealed("fine"));
            return;
        }
    }

    void handleFilters(const Request &r, const QByteArray &seq)
    {
        ++replies;
        // Each of these seven differs from a fitting reply in one respect. The content "x" would
        // show up in the client's progress if one were accepted.
        if (replies == 1) {
            // Nothing here is for the client: it must wait for its time-out and ask again.
            const QByteArray host = toHost.left(toHost.indexOf(':'));
            const QByteArray portText = toHost.mid(toHost.indexOf(':') + 1);
            reply(r, seq, "x", {{"TO-HOST", "10.200.0.99:" + portText}});
            reply(
                r, seq, "x", {{"TO-HOST", host + ':' + QByteArray::number(portText.toInt() + 1)}});
            reply(r, seq, "x", {{"TO-HOST", host}});
            reply(r, seq, "x", {{"ANT-ID", "NVT-DEV-2"}});
            reply(r, seq, "x", {{"#METHOD", "INFO"}});
            reply(r, seq, "x", {{"#VERSION", "MDAP/1.2"}});
            reply(r, seq, "x", {{"SEQ-NR", "7"}});
            return;
        }
        if (replies == 2) {
            reply(r, "1", "part-one|");
            return;
        }
        if (replies == 3) {
            reply(r, "1", "stale"); // an older sequence number: ignored
            return;
        }
        // The checksum covers both parts; cutting the 9 characters of "part-one|" leaves
        // "part-two" and the checksum, 10 characters.
        reply(r, seq + " DONE", sealed("part-one|part-two").mid(9));
    }

    QUdpSocket socket;
    QNetworkInterface iface;
    QString script;
    int count = 0;
    QHostAddress group;
    quint16 port = 0;
    QByteArray version;
    QByteArray toHost;
    QByteArray uploaded;
    int heard = 0;
    int replies = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        fprintf(stderr, "usage: mdapresponder <interface> <script> [count] [--v10]\n");
        return 2;
    }
    const bool v10 = args.contains(QStringLiteral("--v10"));
    const qsizetype id = args.indexOf(QStringLiteral("--id"));
    if (id > 0 && id + 1 < args.size())
        antId = args.at(id + 1).toLatin1();
    const int count = args.size() > 3 ? args.at(3).toInt() : 0;
    Responder responder(args.at(1), args.at(2), count, v10);
    if (!responder.start())
        return 1;
    fprintf(stdout, "READY\n");
    fflush(stdout);
    return app.exec();
}
