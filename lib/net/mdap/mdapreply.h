#ifndef MDAPREPLY_H
#define MDAPREPLY_H

#include "mdapheader.h"

#include <QMetaType>

#include <QHostAddress>

class CMdapReplyPrivate;

/// One reply datagram from a device, parsed; isValid() says whether it is a reply at all.
class CMdapReply : public CMdapHeader
{
public:
    enum Status {
        NoError = 0,
        UnAuthorized = 1,
        Aborted = 2,
        Invalid = 3,
        DeviceError = 4,
        InvalidSequence = 5,
        InvalidContent = 6,
        FileOpenError = 7,
        FileAccessError = 8,
        NoMoreDataError = 9,
        EncodingError = 10,
        FeatureNotSupported = 11,
        UknownError = 12
    };

    CMdapReply();
    /// Parses one received datagram, one character a byte.
    explicit CMdapReply(const QString &datagram);
    /// A reply to be sent, as a device builds it: start line "REPLY-<method> MDAP/x.y".
    CMdapReply(int method, int mdapVersion);
    CMdapReply(const CMdapReply &other);
    CMdapReply &operator=(const CMdapReply &other);
    ~CMdapReply() override;

    bool isValid() const;
    QString startLineText() const;
    QString startLine() const override;
    QString headerLines() const override;

    QString antId() const;
    /// The address part of "TO-HOST"; a null address when it is no IPv4 address.
    QHostAddress toHostAddress() const;
    /// The port part of "TO-HOST"; 0 without one. Not cut to 16 bits, so that a bogus number
    /// never matches a real port.
    int toHostPort() const;
    bool isLast() const;
    bool isEncBase64() const;

    /// The address the datagram came from, as the receiver saw it; null for a reply that was
    /// built here or parsed from text alone.
    QHostAddress sourceAddress() const;
    void setSourceAddress(const QHostAddress &address);

    /// The content carried by this datagram, as it goes on the wire (no checksum is added).
    void setContent(const QString &content);
    /// The datagram text: start line, headers, an empty line and the content when there is
    /// one, and the checksum.
    QString toDatagram() const;

private:
    void parse(const QString &datagram);

    QSharedDataPointer<CMdapReplyPrivate> d;
};

Q_DECLARE_METATYPE(CMdapReply)

#endif // MDAPREPLY_H
