/*
 * Builds the datagrams of a request and cuts a long content into numbered pieces. The setters fill
 * headers and content first, most of them only for the methods they fit; toDatagram() is then
 * called with sequence number 1 and either the same number again or the next one. It changes the
 * request, since the offset, length and number of the current piece are kept between calls and
 * also decide which headers are written. Copies share this state until one of them changes, after
 * which each goes its own way.
 */
#include "mdaprequest.h"

#include "cassert.h"

#include <QSharedData>

#include <climits>
#include <vector>

// The warning of a setter called for a request of another method names no condition.
#ifndef FALSE
#define FALSE false
#endif

namespace {

const QString seqNrHeader = QStringLiteral("SEQ-NR");
const QString encBase64Header = QStringLiteral("ENC-BASE64");

// Names the one header that belongs in the first datagram only. An empty result means the method
// has none, and headerLines() then leaves nothing out.
QString argumentHeader(int method)
{
    switch (method) {
    case CMdapHeader::ExecCli:
        return QStringLiteral("CLI-CMD");
    case CMdapHeader::DownloadFile:
    case CMdapHeader::UploadFile:
    case CMdapHeader::GetHttp:
        return QStringLiteral("FILE-NAME");
    case CMdapHeader::ExecSoap:
        return QStringLiteral("SOAPACTION");
    default:
        return QString();
    }
}

} // namespace

class CMdapRequestPrivate : public QSharedData
{
public:
    int chunkOffset = 0;
    int chunkLength = 0;
    // Stays -1 until the first toDatagram(), so headerLines() called before that leaves out the
    // argument header.
    int currentSeqNr = -1;
};

CMdapRequest::CMdapRequest()
    : d(new CMdapRequestPrivate)
{ }

CMdapRequest::CMdapRequest(int method, int mdapVersion)
    : d(new CMdapRequestPrivate)
{
    setMethod(method);
    setMdapVersion(mdapVersion);
}

CMdapRequest::CMdapRequest(const CMdapRequest &other) = default;
CMdapRequest &CMdapRequest::operator=(const CMdapRequest &other) = default;
CMdapRequest::~CMdapRequest() = default;

QString CMdapRequest::startLine() const
{
    return methodName(method()) + QLatin1String(" MDAP/") + QString::number(mdapVersion() / 10)
        + u'.' + QString::number(mdapVersion() % 10) + QLatin1String("\r\n");
}

QString CMdapRequest::headerLines() const
{
    const QString skipped = d->currentSeqNr != 1 ? argumentHeader(method()) : QString();
    const QMap<QString, QString> all = headers();
    QString lines;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (!skipped.isEmpty() && it.key() == skipped)
            continue;
        lines += headerLine(it.key(), it.value());
    }
    return lines;
}

void CMdapRequest::setToAnt(const QString &antId)
{
    setHeader(QStringLiteral("TO-ANT"), antId);
}

QString CMdapRequest::toAnt() const
{
    return header(QStringLiteral("TO-ANT"));
}

void CMdapRequest::setCredentials(const QString &user, const QString &password)
{
    if (password.isEmpty())
        return;
    if (!user.isEmpty())
        setHeader(QStringLiteral("USER-ID"), user);
    setHeader(QStringLiteral("USER-PWD"), password);
}

void CMdapRequest::setCliCommand(const QString &command)
{
    // A setter called for the wrong method returns with the request unchanged; the other setters
    // guarded this way do the same.
    if (method() != ExecCli) {
        CASSERT(FALSE);
        return;
    }
    setHeader(QStringLiteral("CLI-CMD"), command);
}

void CMdapRequest::setFileName(const QString &name)
{
    if (method() != DownloadFile && method() != GetHttp) {
        CASSERT(FALSE);
        return;
    }
    setHeader(QStringLiteral("FILE-NAME"), name);
}

void CMdapRequest::setUploadContent(const QString &name, const QString &text)
{
    if (method() != UploadFile) {
        CASSERT(FALSE);
        return;
    }
    setHeader(QStringLiteral("FILE-NAME"), name);
    setContent(text);
}

void CMdapRequest::setUploadData(const QString &name, const QByteArray &bytes)
{
    if (method() != UploadFile) {
        CASSERT(FALSE);
        return;
    }
    setHeader(QStringLiteral("FILE-NAME"), name);
    // Four characters for each full group of three bytes, four more for a remainder, and the
    // terminating zero: 10 bytes need 4 * 3 + 1 + 4 = 17. The sum is done in 64 bits so that it
    // can be compared with INT_MAX before it is narrowed to int.
    const qint64 room = 4 * (qint64(bytes.size()) / 3) + 1 + (bytes.size() % 3 ? 4 : 0);
    std::vector<char> encoded(size_t(room), '\0');
    const uchar *data
        = bytes.isEmpty() ? nullptr : reinterpret_cast<const uchar *>(bytes.constData());
    if (room <= INT_MAX && base64Encode(data, int(bytes.size()), encoded.data(), int(room))) {
        setContent(QString::fromLatin1(encoded.data()));
        setEncBase64(true);
    } else {
        setContent(QStringLiteral("base64 encoding of file content failed"));
    }
}

void CMdapRequest::setSoapAction(const QString &action, const QString &body)
{
    if (method() != ExecSoap) {
        CASSERT(FALSE);
        return;
    }
    setHeader(QStringLiteral("SOAPACTION"), action);
    setContent(body);
}

void CMdapRequest::setEncBase64(bool on)
{
    if (method() != DownloadFile && method() != UploadFile)
        return;
    if (on)
        setHeader(encBase64Header, QStringLiteral("1"));
    else
        removeHeader(encBase64Header);
}

void CMdapRequest::setContent(const QString &text)
{
    // This checksum travels inside the content and covers all pieces together; toDatagram() adds
    // another one for each datagram.
    setContentText(text + mdapChecksum(text));
}

QString CMdapRequest::argument() const
{
    if (method() == ExecCli)
        return header(QStringLiteral("CLI-CMD"));
    if (method() == ExecSoap)
        return header(QStringLiteral("SOAPACTION"));
    return QString();
}

void CMdapRequest::setSeqNr(int n, bool done)
{
    setHeader(seqNrHeader, done ? QString::number(n) + QLatin1String(" DONE") : QString::number(n));
}

QString CMdapRequest::toDatagram(int resendCount, int seqNr)
{
    // Starting over forgets the old position, so sending datagram 1 again yields the first piece
    // again.
    if (seqNr == 1) {
        d->chunkOffset = 0;
        d->chunkLength = 0;
        d->currentSeqNr = 1;
    }
    CASSERT(seqNr == d->currentSeqNr || seqNr == d->currentSeqNr + 1);

    QString dgram;
    // The prefix comes before the start line and is therefore covered by the datagram's checksum
    // as well.
    if (method() == ExecCli && seqNr == 1 && resendCount != 0)
        dgram = QStringLiteral("RESEND-REPLY-");
    dgram += startLine();

    const QString text = content();
    bool done = false;
    if (!text.isEmpty()) {
        // The position moves only for a first or a next datagram. A repeated number above 1 skips
        // this and sends the same piece once more.
        if (d->currentSeqNr == 1 || seqNr == d->currentSeqNr + 1) {
            // A multiple of four keeps Base64 groups whole within a piece. With a limit of 1024
            // the room is 1019 / 4 * 4 = 1016, so a content of 2000 characters goes out as 1016
            // and then 984, the second marked as done.
            const int room = ((maxChunkLength() - 5) / 4) * 4;
            d->chunkOffset += d->chunkLength;
            d->chunkLength = qMax(0, qMin(int(text.size()) - d->chunkOffset, room));
        }
        done = d->chunkLength != 0 && d->chunkOffset + d->chunkLength == text.size();
    }

    // This must come before headerLines(), which writes the sequence number set here and uses
    // currentSeqNr to decide on the argument header. An ANT-SEARCH datagram gets no sequence
    // number from here.
    if (method() != AntSearch) {
        d->currentSeqNr = seqNr;
        setSeqNr(seqNr, done);
    }
    dgram += headerLines();
    if (d->chunkLength != 0)
        dgram += QLatin1String("\r\n") + text.mid(d->chunkOffset, d->chunkLength);
    dgram += mdapChecksum(dgram);

    CASSERT(dgram.length() <= maxMdapDatagramLength());
    return dgram;
}

int CMdapRequest::chunkOffset() const
{
    return d->chunkOffset;
}

int CMdapRequest::chunkLength() const
{
    return d->chunkLength;
}

int CMdapRequest::currentSeqNr() const
{
    return d->currentSeqNr;
}

int CMdapRequest::maxMdapDatagramLength() const
{
    return mdapVersion() >= 11 ? 1470 : 500;
}

int CMdapRequest::maxChunkLength() const
{
    return mdapVersion() >= 11 ? 1024 : 350;
}

int CMdapRequest::replyTimeoutMs() const
{
    return 500;
}

int CMdapRequest::maxReplyTimeouts() const
{
    int allowedMs = 3000;
    switch (method()) {
    case Info:
        allowedMs = 5000;
        break;
    case ExecCli:
        allowedMs = 8000;
        break;
    case ExecSoap:
        allowedMs = 10000;
        break;
    case UploadFile:
        allowedMs = 15000;
        break;
    default:
        break;
    }
    // The number of waits that fit into the allowed time: 8000 / 500 = 16 for EXEC-CLI, 3000 / 500
    // = 6 for methods not listed.
    return allowedMs / replyTimeoutMs();
}
