#ifndef MDAPREASSEMBLY_H
#define MDAPREASSEMBLY_H

#include <QByteArray>
#include <QString>

/// The content of a reply that arrives in pieces, one datagram each, until the piece marked
/// " DONE". The last two characters of the whole are its checksum; a Base64 reply is decoded
/// at the end.
///
/// A device may send pieces for ever: the content is capped at MaxLength characters and
/// MaxPieces pieces, far above the largest file a device holds (configuration files of some
/// hundred kilobytes), and append() refuses whatever would pass either.
class CMdapReassembly
{
public:
    static constexpr int MaxLength = 4 * 1024 * 1024;
    static constexpr int MaxPieces = 16384;

    enum Result { Complete = 0, BadChecksum = 1, BadBase64 = 2 };

    CMdapReassembly() = default;
    /// Other caps, for tests that cannot wait for thousands of datagrams.
    CMdapReassembly(int maxLength, int maxPieces);

    void clear();
    /// False, with nothing added, once the content would pass one of the caps.
    bool append(const QString &piece);
    int size() const { return int(m_content.size()); }
    int pieces() const { return m_pieces; }
    bool isEmpty() const { return m_content.isEmpty(); }

    /// Checks and strips the checksum. For a Base64 reply *bytes gets the decoded content and
    /// *text stays empty; otherwise *text gets the content. An empty content is complete.
    Result finish(bool base64, QString *text, QByteArray *bytes) const;

    /// Why append() refused, for the request's failure.
    QString limitText() const;

private:
    QString m_content;
    int m_pieces = 0;
    int m_maxLength = MaxLength;
    int m_maxPieces = MaxPieces;
};

#endif // MDAPREASSEMBLY_H
