#ifndef MDAPHEADER_H
#define MDAPHEADER_H

#include <QMap>
#include <QSharedDataPointer>
#include <QString>
#include <QtGlobal>

class CMdapHeaderPrivate;

/// Wire name of a method ("INFO", "ANT-SEARCH", ...); a null text for an unknown number.
QString methodName(int method);
/// The method for an exact wire name; 0 for anything else.
int methodFromName(const QString &name);
/// Text of a device status (CMdapReply::Status).
QString statusText(int status);
/// The status that a negative sequence number in a reply stands for.
int statusFromSeqNr(int seqNr);
/// XOR of the low eight bits of every character, as two upper-case hexadecimal digits.
QString mdapChecksum(const QString &text);

/// Standard Base64 without line breaks, zero-terminated. out needs 4 * (length / 3) + 1 bytes,
/// plus 4 when length is not a multiple of 3.
bool base64Encode(const uchar *data, int length, char *out, int outLength);
/// Decodes zero-terminated Base64 text, skipping CR and LF. *outLength gives the room in out and
/// receives the decoded length.
bool base64Decode(const char *text, char *out, uint *outLength);

/// What requests and replies have in common: method, version, headers, status and content.
class CMdapHeader
{
public:
    enum Method {
        NoMethod = 0,
        Info = 1,
        AntSearch = 2,
        ExecCli = 3,
        DownloadFile = 4,
        UploadFile = 5,
        GetHttp = 6,
        ExecSoap = 7
    };

    CMdapHeader();
    CMdapHeader(const CMdapHeader &other);
    CMdapHeader &operator=(const CMdapHeader &other);
    virtual ~CMdapHeader();

    /// The first line of the message, with its CR LF.
    virtual QString startLine() const = 0;
    /// Every header line ("NAME:value" CR LF) in name order.
    virtual QString headerLines() const;

    int method() const;
    int mdapVersion() const;
    void setMdapVersion(int version);

    QString header(const QString &name) const;
    bool hasHeader(const QString &name) const;
    void setHeader(const QString &name, const QString &value);
    void removeHeader(const QString &name);
    /// All headers, keyed by upper-case name.
    QMap<QString, QString> headers() const;

    /// Leading decimal number of "SEQ-NR"; 0 when absent or empty.
    int seqNr() const;
    int status() const;
    QString content() const;

protected:
    void setMethod(int method);
    void setStatus(int status);
    void setContentText(const QString &content);
    static QString headerLine(const QString &name, const QString &value);

private:
    QSharedDataPointer<CMdapHeaderPrivate> d;
};

#endif // MDAPHEADER_H
