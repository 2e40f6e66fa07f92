#include "mdapreply.h"

#include "mdaplog_p.h"

#include <QSharedData>
#include <QStringList>

namespace {

const QString replyPrefix = QStringLiteral("REPLY-");
const QString lineEnd = QStringLiteral("\r\n");

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

class CMdapReplyPrivate : public QSharedData
{
public:
    bool valid = false;
    QString startLineText;
    QHostAddress source;
};

CMdapReply::CMdapReply()
    : d(new CMdapReplyPrivate)
{ }

CMdapReply::CMdapReply(const QString &datagram)
    : d(new CMdapReplyPrivate)
{
    parse(datagram);
}

CMdapReply::CMdapReply(int method, int mdapVersion)
    : d(new CMdapReplyPrivate)
{
    setMethod(method);
    setMdapVersion(mdapVersion);
    d->startLineText = replyPrefix + methodName(method) + QLatin1String(" MDAP/")
        + QString::number(mdapVersion / 10) + u'.' + QString::number(mdapVersion % 10);
}

QHostAddress CMdapReply::sourceAddress() const
{
    return d->source;
}

void CMdapReply::setSourceAddress(const QHostAddress &address)
{
    d->source = address;
}

CMdapReply::CMdapReply(const CMdapReply &other) = default;
CMdapReply &CMdapReply::operator=(const CMdapReply &other) = default;
CMdapReply::~CMdapReply() = default;

void CMdapReply::parse(const QString &datagram)
{
    if (!datagram.startsWith(replyPrefix))
        return;

    const QString checksum = datagram.right(2);
    // The prefix test above ensures at least six characters, so taking off the two checksum digits
    // never gives a negative length.
    const QString body = datagram.left(datagram.size() - 2);
    if (checksum != mdapChecksum(body))
        return;

    QString head = body;
    // The first empty line ends the headers; later ones belong to the content. Without one, the
    // whole body is start line and headers.
    const qsizetype split = body.indexOf(QLatin1String("\r\n\r\n"));
    if (split >= 0) {
        head = body.left(split);
        setContentText(body.mid(split + 4));
    }

    const QStringList lines = head.trimmed().split(lineEnd, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return;

    d->startLineText = lines.at(0);
    const QStringList words = lines.at(0).simplified().split(u' ');
    const QString &first = words.at(0);
    if (!first.startsWith(replyPrefix))
        return;
    const int method = methodFromName(first.mid(replyPrefix.size()));
    setMethod(method);
    if (method == 0)
        return;

    if (words.size() < 2)
        return;
    const QString &version = words.at(1);
    if (version.size() < 8 || !version.startsWith(QLatin1String("MDAP/"))
        || !isAsciiDigit(version.at(5)) || version.at(6) != u'.' || !isAsciiDigit(version.at(7)))
        return;
    // "MDAP/1.1" gives 10 * 1 + 1 = 11; "MDAP/0.9" gives 9 and is refused below. Characters after
    // the second digit are not looked at.
    const int mdapVersion
        = 10 * (version.at(5).unicode() - u'0') + (version.at(7).unicode() - u'0');
    setMdapVersion(mdapVersion);
    if (mdapVersion < 10)
        return;

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // Only the first colon separates name from value, so a host:port value stays whole. A line
        // without a colon leaves the reply invalid.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return;
        setHeader(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }

    if (hasHeader(QStringLiteral("SEQ-NR")))
        setStatus(statusFromSeqNr(seqNr()));
    d->valid = true;
}

bool CMdapReply::isValid() const
{
    return d->valid;
}

QString CMdapReply::startLineText() const
{
    return d->startLineText;
}

QString CMdapReply::startLine() const
{
    return d->startLineText + lineEnd;
}

QString CMdapReply::headerLines() const
{
    return CMdapHeader::headerLines();
}

QString CMdapReply::antId() const
{
    return header(QStringLiteral("ANT-ID"));
}

QHostAddress CMdapReply::toHostAddress() const
{
    const QString toHost = header(QStringLiteral("TO-HOST"));
    const qsizetype colon = toHost.indexOf(u':');
    QHostAddress address;
    // setAddress() reads numeric addresses only, so a host name gives a null address and no lookup
    // is started.
    if (!address.setAddress(colon < 0 ? toHost : toHost.left(colon))
        || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QHostAddress();
    return address;
}

int CMdapReply::toHostPort() const
{
    const QString toHost = header(QStringLiteral("TO-HOST"));
    const qsizetype colon = toHost.indexOf(u':');
    if (colon < 0)
        return 0;
    return mdapAtoi(toHost.mid(colon + 1));
}

bool CMdapReply::isLast() const
{
    const QString seq = QStringLiteral("SEQ-NR");
    // A reply without a sequence number stands alone and so counts as the last; "3 DONE" ends a
    // series, "3" does not.
    return !hasHeader(seq) || header(seq).contains(QLatin1String("DONE"));
}

bool CMdapReply::isEncBase64() const
{
    return hasHeader(QStringLiteral("ENC-BASE64"));
}

void CMdapReply::setContent(const QString &content)
{
    setContentText(content);
}

QString CMdapReply::toDatagram() const
{
    QString dgram = startLine() + headerLines();
    if (!content().isEmpty())
        dgram += lineEnd + content();
    // The checksum covers everything before it, so it must be appended last.
    dgram += mdapChecksum(dgram);
    return dgram;
}
