#ifndef SIMREPLY_H
#define SIMREPLY_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

/// One reply datagram as a device builds it: "REPLY-METHOD MDAP/x.y", the headers in name
/// order, an empty line and the content piece when there is one, and the checksum of all of
/// it. A negative "SEQ-NR" carries a status instead of a sequence number.
class CSimReply
{
public:
    /// The statuses a device reports, sent as the negative "SEQ-NR".
    enum Status {
        UnAuthorized = -1,
        Aborted = -2,
        Invalid = -3,
        DeviceError = -4,
        InvalidSequence = -5,
        InvalidContent = -6,
        FileOpenError = -7,
        FileAccessError = -10,
        NoMoreData = -11,
        EncodingError = -12,
        FeatureNotSupported = -13
    };

    CSimReply(int method, int version);

    void setHeader(const QString &name, const QString &value);
    void setSeqNr(int seqNr, bool done);
    void setPiece(const QString &piece) { m_piece = piece; }

    QByteArray toDatagram() const;

    /// Text plus its own checksum: what a reassembled reply content must look like.
    static QString contentWithChecksum(const QString &text);
    /// Content characters a reply datagram of this version carries at most; with the headers
    /// a device sends this keeps the datagram within 1470 bytes (500 for version 1.0).
    static int maxPiece(int version);
    static int maxDatagram(int version);
    /// The pieces of a content, each at most maxPiece(version) characters; none for an empty
    /// content.
    static QStringList cut(const QString &content, int version);
    static QString statusName(int status);

private:
    int m_method = 0;
    int m_version = 11;
    QMap<QString, QString> m_headers;
    QString m_piece;
};

#endif // SIMREPLY_H
