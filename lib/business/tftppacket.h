#ifndef TFTPPACKET_H
#define TFTPPACKET_H

#include <QByteArray>
#include <QString>

/// A TFTP packet, parsed from or composed into bytes. Texts are Latin-1 with a terminating
/// zero byte, numbers big-endian. The one option understood is the block size, named
/// "BSIZE"; an invalid or unknown packet has opcode 0.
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
    /// The data bytes of a DATA packet.
    QByteArray payload() const { return m_payload; }
    QByteArray bytes() const { return m_bytes; }

    static CTftpPacket readRequest(
        const QString &fileName, const QString &mode, uint blockSize = 0);
    static CTftpPacket data(quint16 block, const char *bytes, int length);
    static CTftpPacket ack(quint16 block);
    static CTftpPacket error(int code);
    static CTftpPacket optionAck(uint blockSize);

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
    QByteArray m_payload;
    QByteArray m_bytes;
};

#endif // TFTPPACKET_H
