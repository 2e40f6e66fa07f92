/*
 * Checks and splits a received datagram once, in the constructor, and keeps the parts for the
 * getters. parse() stops at the first problem and records it in m_result, so the other members are
 * complete only when isValid() is true. The static helpers for method names and checksums hold no
 * state and also serve the reply side.
 */
#include "simrequest.h"

#include <QStringList>

namespace {

// Indexed by the Method values, so both must keep the same order; slot 0 stands for NoMethod and
// has no name.
const char *const methodNames[] = {nullptr, "INFO", "ANT-SEARCH", "EXEC-CLI", "DOWNLOAD-FILE",
    "UPLOAD-FILE", "GET-HTTP", "EXEC-SOAP"};
const int methodCount = int(sizeof methodNames / sizeof methodNames[0]);

const QLatin1String resendPrefix("RESEND-REPLY-");
const QLatin1String replyPrefix("REPLY-");

} // namespace

CSimRequest::CSimRequest(const QByteArray &datagram)
{
    parse(datagram);
}

QString CSimRequest::methodName(int method)
{
    if (method <= 0 || method >= methodCount)
        return QString();
    return QString::fromLatin1(methodNames[method]);
}

int CSimRequest::methodFromName(const QString &name)
{
    // Starts at 1 to skip the null slot. The match is exact and case-sensitive, so "info" gives
    // NoMethod.
    for (int m = 1; m < methodCount; ++m) {
        if (name == QLatin1String(methodNames[m]))
            return m;
    }
    return NoMethod;
}

QString CSimRequest::checksum(const QString &text)
{
    uint sum = 0;
    for (const QChar c : text)
        sum ^= c.unicode() & 0xff;
    // "AB" gives 0x41 ^ 0x42 = 3 and thus "03". The padding matters because parse() always takes
    // exactly two characters as the checksum.
    return QStringLiteral("%1").arg(sum, 2, 16, QLatin1Char('0')).toUpper();
}

QString CSimRequest::resultText(Result result)
{
    switch (result) {
    case Ok:
        return QStringLiteral("ok");
    case NotText:
        return QStringLiteral("too short");
    case BadChecksum:
        return QStringLiteral("bad checksum");
    case BadStartLine:
        return QStringLiteral("bad start line");
    case BadHeaderLine:
        return QStringLiteral("bad header line");
    case IsReply:
        return QStringLiteral("a reply");
    }
    return QStringLiteral("unknown");
}

void CSimRequest::parse(const QByteArray &datagram)
{
    const QString text = QString::fromLatin1(datagram);
    if (text.size() < 3) {
        m_result = NotText;
        return;
    }
    // Tested before the checksum, so a damaged reply still counts as a reply. "RESEND-REPLY-" does
    // not start with this prefix and goes on as a request.
    if (text.startsWith(replyPrefix)) {
        m_result = IsReply;
        return;
    }
    const QString body = text.left(text.size() - 2);
    if (checksum(body) != text.right(2)) {
        m_result = BadChecksum;
        return;
    }

    // Only the first empty line separates, so the piece may itself contain empty lines.
    const int split = body.indexOf(QLatin1String("\r\n\r\n"));
    const QString head = split < 0 ? body : body.left(split);
    m_piece = split < 0 ? QString() : body.mid(split + 4);

    const QStringList lines = head.split(QLatin1String("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        m_result = BadStartLine;
        return;
    }
    const QStringList words = lines.first().simplified().split(QLatin1Char(' '));
    QString name = words.value(0);
    if (name.startsWith(resendPrefix)) {
        m_resend = true;
        name = name.mid(resendPrefix.size());
    }
    m_method = methodFromName(name);
    const QString version = words.value(1);
    // The length test comes first because at() needs a valid index, and a missing second word
    // arrives here as an empty string. "MDAP/1.1" has 8 characters with its digits at 5 and 7,
    // which makes 11.
    if (m_method == NoMethod || version.size() != 8 || !version.startsWith(QLatin1String("MDAP/"))
        || !version.at(5).isDigit() || version.at(6) != QLatin1Char('.')
        || !version.at(7).isDigit()) {
        m_result = BadStartLine;
        return;
    }
    m_version = version.at(5).digitValue() * 10 + version.at(7).digitValue();
    if (m_version < 10) {
        m_result = BadStartLine;
        return;
    }

    for (int i = 1; i < lines.size(); ++i) {
        // Splitting at the first colon lets a value contain more of them; a repeated name keeps
        // the last value.
        const int colon = lines.at(i).indexOf(QLatin1Char(':'));
        if (colon < 0) {
            m_result = BadHeaderLine;
            return;
        }
        m_headers.insert(
            lines.at(i).left(colon).trimmed().toUpper(), lines.at(i).mid(colon + 1).trimmed());
    }

    const QString seq = m_headers.value(QStringLiteral("SEQ-NR"));
    int end = 0;
    if (end < seq.size() && (seq.at(0) == QLatin1Char('-') || seq.at(0) == QLatin1Char('+')))
        ++end;
    // The limit of 9 characters, sign included, keeps toInt() within range. "12 DONE" stops at 2,
    // giving number 12 and the rest " DONE"; without the header the number is 0.
    while (end < seq.size() && seq.at(end).isDigit() && end < 9)
        ++end;
    m_seqNr = seq.left(end).toInt();
    m_done = seq.mid(end).trimmed() == QLatin1String("DONE");
    m_result = Ok;
}
