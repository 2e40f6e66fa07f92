#ifndef TFTPPACKET_H
#define TFTPPACKET_H

#include <QByteArray>
#include <QString>

/// A TFTP packet, parsed from or composed into bytes. Texts are Latin-1 with a terminating
/// zero byte, numbers big-endian. The one option understood is the block size, named "BSIZE"
/// as the product family's bootloaders ask, or "blksize" (RFC 2348), in any case; an invalid
/// or unknown packet has opcode 0.
///
/// A block size that is no decimal number above 0 (0, a sign, other text) is no request the
/// server can honour: the option is taken as not given, and the request is served in plain
/// 512-byte blocks, as RFC 2347 lets a server ignore an option.
class CTftpPacket
{
public:
    enum Opcode { Invalid = 0, Rrq = 1, Wrq = 2, Data = 3, Ack = 4, Error = 5, Oack = 6 };
    enum ErrorCode {
        Undefined = 0,
        FileNotFound = 1,
        AccessViolation = 2,
        DiskFull = 3,
        IllegalOperation = 4,
        UnknownTransferId = 5,
        FileExists = 6,
        NoSuchUser = 7
    };
    enum { DefaultBlockSize = 512, HeaderSize = 4 };

    CTftpPacket();
    explicit CTftpPacket(const QByteArray &bytes);

    bool isValid() const { return m_opcode != Invalid; }
    quint16 opcode() const { return m_opcode; }
    QString fileName() const { return m_fileName; }
    QString mode() const { return m_mode; }
    quint16 blockNumber() const { return m_blockNumber; }
    int errorCode() const { return m_errorCode; }
    QString errorMessage() const { return m_errorMessage; }
    /// The requested (RRQ) or accepted (OACK) block size; 512 without the option. Values
    /// beyond the range of uint saturate.
    uint blockSize() const { return m_blockSize; }
    bool hasBlockSizeOption() const { return m_hasBlockSizeOption; }
    /// The block size option's name as the peer wrote it ("BSIZE", "blksize", ...); the OACK
    /// answers with it.
    QString blockSizeOptionName() const { return m_blockSizeOptionName; }
    /// The data bytes of a DATA packet.
    QByteArray payload() const { return m_payload; }
    QByteArray bytes() const { return m_bytes; }

    static CTftpPacket readRequest(
        const QString &fileName, const QString &mode, uint blockSize = 0);
    static CTftpPacket data(quint16 block, const char *bytes, int length);
    static CTftpPacket ack(quint16 block);
    static CTftpPacket error(int code);
    /// An error with a message of its own (printable ASCII, at most 100 characters are sent).
    static CTftpPacket error(int code, const QString &message);
    static CTftpPacket optionAck(
        uint blockSize, const QString &optionName = QStringLiteral("BSIZE"));

    /// The message sent with an error code; codes outside 0..7 read "Undefined error".
    static QString errorText(int code);
    static QString opcodeName(int opcode);

private:
    void parse();

    quint16 m_opcode = Invalid;
    QString m_fileName;
    QString m_mode;
    quint16 m_blockNumber = 0;
    int m_errorCode = -1;
    QString m_errorMessage;
    uint m_blockSize = DefaultBlockSize;
    bool m_hasBlockSizeOption = false;
    QString m_blockSizeOptionName;
    QByteArray m_payload;
    QByteArray m_bytes;
};

#endif // TFTPPACKET_H
