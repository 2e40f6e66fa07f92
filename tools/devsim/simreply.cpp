/*
 * Turns a reply's method, version, headers and content piece into the bytes of one datagram. The
 * setters only store values; toDatagram() does the formatting and changes nothing, so it can run
 * again after another setter call. Method names and checksums come from CSimRequest, so requests
 * and replies share one table and one checksum rule.
 */
#include "simreply.h"

#include "simrequest.h"

CSimReply::CSimReply(int method, int version)
    : m_method(method)
    , m_version(version)
{ }

void CSimReply::setHeader(const QString &name, const QString &value)
{
    // Upper-casing the key makes names case-insensitive: setting "seq-nr" after "SEQ-NR" replaces
    // the value instead of adding a second line.
    m_headers.insert(name.toUpper(), value);
}

void CSimReply::setSeqNr(int seqNr, bool done)
{
    setHeader(QStringLiteral("SEQ-NR"),
        done ? QStringLiteral("%1 DONE").arg(seqNr) : QString::number(seqNr));
}

QByteArray CSimReply::toDatagram() const
{
    QString text = QStringLiteral("REPLY-%1 MDAP/%2.%3\r\n")
                       .arg(CSimRequest::methodName(m_method))
                       .arg(m_version / 10)
                       .arg(m_version % 10);
    // Header lines bring their own line end, so the single extra one before the piece is what
    // forms the empty line.
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        text += it.key() + QLatin1Char(':') + it.value() + QLatin1String("\r\n");
    if (!m_piece.isEmpty())
        text += QLatin1String("\r\n") + m_piece;
    text += CSimRequest::checksum(text);
    return text.toLatin1();
}

QString CSimReply::contentWithChecksum(const QString &text)
{
    return text + CSimRequest::checksum(text);
}

int CSimReply::maxPiece(int version)
{
    return version >= 11 ? 1016 : 344;
}

int CSimReply::maxDatagram(int version)
{
    return version >= 11 ? 1470 : 500;
}

QStringList CSimReply::cut(const QString &content, int version)
{
    QStringList pieces;
    const int n = maxPiece(version);
    // The last piece takes what is left: 800 characters at version 10 give 344, 344 and 112.
    for (int offset = 0; offset < content.size(); offset += n)
        pieces.append(content.mid(offset, n));
    return pieces;
}

QString CSimReply::statusName(int status)
{
    switch (status) {
    case UnAuthorized:
        return QStringLiteral("UnAuthorized");
    case Aborted:
        return QStringLiteral("Aborted");
    case Invalid:
        return QStringLiteral("Invalid");
    case DeviceError:
        return QStringLiteral("DeviceError");
    case InvalidSequence:
        return QStringLiteral("InvalidSequence");
    case InvalidContent:
        return QStringLiteral("InvalidContent");
    case FileOpenError:
        return QStringLiteral("FileOpenError");
    case FileAccessError:
        return QStringLiteral("FileAccessError");
    case NoMoreData:
        return QStringLiteral("NoMoreDataError");
    case EncodingError:
        return QStringLiteral("EncodingError");
    case FeatureNotSupported:
        return QStringLiteral("FeatureNotSupported");
    }
    // Zero and above are plain sequence numbers, hence no error; a negative value without a case,
    // such as -8, gets the last text.
    return status >= 0 ? QStringLiteral("NoError") : QStringLiteral("UknownError");
}
