#ifndef SIMREQUEST_H
#define SIMREQUEST_H

#include <QByteArray>
#include <QMap>
#include <QString>

/// One request datagram as a device reads it: start line "[RESEND-REPLY-]METHOD MDAP/x.y",
/// header lines "NAME:value", an optional empty line and content piece, and the two-digit
/// checksum of everything before it. Written apart from the host's message classes so that a
/// fault in those cannot hide on both sides of a test.
class CSimRequest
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

    enum Result {
        Ok = 0,
        NotText, // empty or too short to hold a checksum
        BadChecksum, // the datagram checksum does not match
        BadStartLine, // unknown method or version
        BadHeaderLine, // a header line without ":"
        IsReply // "REPLY-...": a device's answer, not meant for devices
    };

    CSimRequest() = default;
    explicit CSimRequest(const QByteArray &datagram);

    bool isValid() const { return m_result == Ok; }
    Result result() const { return m_result; }
    static QString resultText(Result result);

    int method() const { return m_method; }
    /// Major * 10 + minor.
    int version() const { return m_version; }
    bool isResend() const { return m_resend; }
    QString header(const QString &name) const { return m_headers.value(name.toUpper()); }
    bool hasHeader(const QString &name) const { return m_headers.contains(name.toUpper()); }
    QMap<QString, QString> headers() const { return m_headers; }
    /// The leading decimal number of "SEQ-NR" (0 without it).
    int seqNr() const { return m_seqNr; }
    /// "SEQ-NR" carries " DONE": this piece ends the request content.
    bool isDone() const { return m_done; }
    /// The content piece carried by this datagram.
    QString piece() const { return m_piece; }

    static QString methodName(int method);
    static int methodFromName(const QString &name);
    /// XOR of all bytes, as two upper-case hexadecimal digits.
    static QString checksum(const QString &text);

private:
    void parse(const QByteArray &datagram);

    Result m_result = NotText;
    int m_method = NoMethod;
    int m_version = 0;
    bool m_resend = false;
    QMap<QString, QString> m_headers;
    int m_seqNr = 0;
    bool m_done = false;
    QString m_piece;
};

#endif // SIMREQUEST_H
