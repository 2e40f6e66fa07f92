/*
 * Gathers the text of a reply piece by piece, then checks the two checksum characters at its end
 * and hands back either plain text or decoded bytes. The caller clears it before a new reply,
 * appends pieces in order of arrival and calls finish() after the last; finish() leaves the
 * gathered content as it is.
 */
#include "mdapreassembly.h"

#include "mdapheader.h"

CMdapReassembly::CMdapReassembly(int maxLength, int maxPieces)
    : m_maxLength(maxLength)
    , m_maxPieces(maxPieces)
{ }

void CMdapReassembly::clear()
{
    m_content.clear();
    m_pieces = 0;
}

bool CMdapReassembly::append(const QString &piece)
{
    if (m_pieces >= m_maxPieces || piece.size() > m_maxLength - m_content.size())
        return false;
    m_content += piece;
    ++m_pieces;
    return true;
}

CMdapReassembly::Result CMdapReassembly::finish(bool base64, QString *text, QByteArray *bytes) const
{
    text->clear();
    bytes->clear();
    if (m_content.isEmpty())
        return Complete;
    if (m_content.size() < 2)
        return BadChecksum;
    const QString data = m_content.chopped(2);
    if (m_content.right(2) != mdapChecksum(data))
        return BadChecksum;
    if (!base64 || data.isEmpty()) {
        *text = data;
        return Complete;
    }
    const QByteArray encoded = data.toLatin1();
    // Rounded up to have room to spare: 8 encoded characters give 8 / 4 * 3 + 3 = 9 bytes, while
    // they decode to 6 at most.
    uint length = uint(encoded.size() / 4 * 3 + 3);
    QByteArray decoded(int(length), '\0');
    if (!base64Decode(encoded.constData(), decoded.data(), &length))
        return BadBase64;
    decoded.truncate(int(length));
    *bytes = decoded;
    return Complete;
}

QString CMdapReassembly::limitText() const
{
    return QStringLiteral("the reply grew past %1 characters or %2 datagrams")
        .arg(m_maxLength)
        .arg(m_maxPieces);
}
