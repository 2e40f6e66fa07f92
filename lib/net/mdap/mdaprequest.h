#ifndef MDAPREQUEST_H
#define MDAPREQUEST_H

#include "mdapheader.h"

#include <QMetaType>

#include <QByteArray>

class CMdapRequestPrivate;

/// A request from the host to a device. A content too long for one datagram is sent in pieces;
/// the request keeps the position of the piece sent last.
class CMdapRequest : public CMdapHeader
{
public:
    CMdapRequest();
    explicit CMdapRequest(int method, int mdapVersion = 11);
    CMdapRequest(const CMdapRequest &other);
    CMdapRequest &operator=(const CMdapRequest &other);
    ~CMdapRequest() override;

    QString startLine() const override;
    /// The argument header ("CLI-CMD", "FILE-NAME", "SOAPACTION") only goes into datagram 1.
    QString headerLines() const override;

    void setToAnt(const QString &antId);
    QString toAnt() const;
    /// Without a password nothing is set; an empty user name sets the password alone.
    void setCredentials(const QString &user, const QString &password);
    void setCliCommand(const QString &command);
    void setFileName(const QString &name);
    void setUploadContent(const QString &name, const QString &text);
    void setUploadData(const QString &name, const QByteArray &bytes);
    void setSoapAction(const QString &action, const QString &body);
    void setEncBase64(bool on);
    /// The content followed by its own checksum.
    void setContent(const QString &text);
    /// "CLI-CMD" of EXEC-CLI, "SOAPACTION" of EXEC-SOAP, else empty.
    QString argument() const;
    void setSeqNr(int n, bool done);

    /// The datagram with sequence number seqNr: 1 starts over, currentSeqNr() + 1 moves to the
    /// next piece of the content, currentSeqNr() repeats the piece sent last. A resendCount other
    /// than 0 makes a first EXEC-CLI datagram ask the device to send its reply again.
    QString toDatagram(int resendCount, int seqNr);

    int chunkOffset() const;
    int chunkLength() const;
    int currentSeqNr() const;

    int maxMdapDatagramLength() const;
    int maxChunkLength() const;
    int replyTimeoutMs() const;
    int maxReplyTimeouts() const;

private:
    QSharedDataPointer<CMdapRequestPrivate> d;
};

Q_DECLARE_METATYPE(CMdapRequest)

#endif // MDAPREQUEST_H
