#include "tftppacket.h"

#include <limits>

namespace {

// Reads a zero-terminated text at pos; false when no zero byte ends it.
bool readText(const QByteArray &bytes, int &pos, QString &text)
{
    // On success pos moves behind the zero byte, ready for the next text; on failure pos and text
    // stay as they were.
    const int zero = int(bytes.indexOf('\0', pos));
    if (zero < 0)
        return false;
    text = QString::fromLatin1(bytes.constData() + pos, zero - pos);
    pos = zero + 1;
    return true;
}

void appendText(QByteArray &bytes, const QString &text)
{
    bytes.append(text.toLatin1());
    bytes.append('\0');
}

void appendNumber(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xff));
}

// The caller must make sure that pos + 1 is inside the array. The casts keep bytes from 0x80 up
// from turning negative.
quint16 numberAt(const QByteArray &bytes, int pos)
{
    return quint16((uchar(bytes[pos]) << 8) | uchar(bytes[pos + 1]));
}

// Decimal digits only, at least one; huge values saturate. Anything else (a sign, blanks,
// trailing text) reads 0, which no option takes.
uint decimalValue(const QString &text)
{
    if (text.isEmpty())
        return 0;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + quint64(c.unicode() - '0');
        if (value > std::numeric_limits<uint>::max())
            value = std::numeric_limits<uint>::max();
    }
    return uint(value);
}

enum OptionId { BlockSizeOption };

// Options are looked up by name in this table rather than tested one by one.
struct OptionEntry
{
    const char *name;
    OptionId id;
};
const OptionEntry knownOptions[] = {{"BSIZE", BlockSizeOption}, {"BLKSIZE", BlockSizeOption}};

} // namespace

CTftpPacket::CTftpPacket() = default;

CTftpPacket::CTftpPacket(const QByteArray &bytes)
    : m_bytes(bytes)
{
    parse();
}

// One packet's fields in the order they stand on the wire, for every opcode.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CTftpPacket::parse()
{
    m_opcode = Invalid;
    if (m_bytes.size() < 2)
        return;
    const quint16 opcode = numberAt(m_bytes, 0);
    int pos = 2;
    switch (opcode) {
    case Rrq:
    case Oack: {
        if (opcode == Rrq) {
            if (!readText(m_bytes, pos, m_fileName) || !readText(m_bytes, pos, m_mode))
                return;
            if (m_fileName.isEmpty() || m_mode.isEmpty())
                return;
        }
        // Name/value pairs; an unterminated or unpaired trailer is ignored.
        QString name;
        QString value;
        while (
            pos < m_bytes.size() && readText(m_bytes, pos, name) && readText(m_bytes, pos, value)) {
            for (const OptionEntry &entry : knownOptions) {
                if (name.toUpper() != QLatin1String(entry.name))
                    continue;
                const uint size = decimalValue(value);
                if (entry.id == BlockSizeOption && !m_hasBlockSizeOption && size > 0) {
                    m_blockSize = size;
                    m_hasBlockSizeOption = true;
                    m_blockSizeOptionName = name;
                }
            }
        }
        break;
    }
    case Data:
        if (m_bytes.size() < HeaderSize)
            return;
        m_blockNumber = numberAt(m_bytes, 2);
        m_payload = m_bytes.mid(HeaderSize);
        break;
    case Ack:
        if (m_bytes.size() < HeaderSize)
            return;
        m_blockNumber = numberAt(m_bytes, 2);
        if (m_blockNumber == 65535)
            return;
        break;
    case Error:
        if (m_bytes.size() < HeaderSize)
            return;
        m_errorCode = numberAt(m_bytes, 2);
        pos = HeaderSize;
        if (!readText(m_bytes, pos, m_errorMessage))
            m_errorMessage = QString::fromLatin1(m_bytes.mid(HeaderSize));
        break;
    default:
        // Write requests are neither parsed nor answered.
        return;
    }
    m_opcode = opcode;
}

// A block size of 0 leaves the option out. An empty file name or mode gives an invalid packet,
// though bytes() still returns what was composed.
CTftpPacket CTftpPacket::readRequest(const QString &fileName, const QString &mode, uint blockSize)
{
    QByteArray bytes;
    appendNumber(bytes, Rrq);
    appendText(bytes, fileName);
    appendText(bytes, mode);
    if (blockSize != 0) {
        appendText(bytes, QStringLiteral("BSIZE"));
        appendText(bytes, QString::number(blockSize));
    }
    return CTftpPacket(bytes);
}

CTftpPacket CTftpPacket::data(quint16 block, const char *bytes, int length)
{
    QByteArray packet;
    packet.reserve(HeaderSize + length);
    appendNumber(packet, Data);
    appendNumber(packet, block);
    // With length 0 the pointer is not touched, so it may be null.
    if (length > 0)
        packet.append(bytes, length);
    return CTftpPacket(packet);
}

CTftpPacket CTftpPacket::ack(quint16 block)
{
    QByteArray packet;
    appendNumber(packet, Ack);
    appendNumber(packet, block);
    return CTftpPacket(packet);
}

// Code 1 gives the bytes 0 5 0 1, then "File not found" and a zero byte. A code without a text of
// its own is still sent, with "Undefined error".
CTftpPacket CTftpPacket::error(int code)
{
    QByteArray packet;
    appendNumber(packet, Error);
    appendNumber(packet, quint16(code));
    appendText(packet, errorText(code));
    return CTftpPacket(packet);
}

CTftpPacket CTftpPacket::error(int code, const QString &message)
{
    QString text;
    for (const QChar c : message.left(100))
        text += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QLatin1Char('?');
    QByteArray packet;
    appendNumber(packet, Error);
    appendNumber(packet, quint16(code));
    appendText(packet, text);
    return CTftpPacket(packet);
}

CTftpPacket CTftpPacket::optionAck(uint blockSize, const QString &optionName)
{
    QByteArray packet;
    appendNumber(packet, Oack);
    appendText(packet, optionName);
    appendText(packet, QString::number(blockSize));
    return CTftpPacket(packet);
}

QString CTftpPacket::errorText(int code)
{
    switch (code) {
    case FileNotFound:
        return QStringLiteral("File not found");
    case AccessViolation:
        return QStringLiteral("Access violation");
    case DiskFull:
        return QStringLiteral("Disk full");
    case IllegalOperation:
        return QStringLiteral("Illegal TFTP operation");
    case UnknownTransferId:
        return QStringLiteral("Unknown transfer ID");
    case FileExists:
        return QStringLiteral("File already exixts");
    case NoSuchUser:
        return QStringLiteral("No such user");
    default:
        return QStringLiteral("Undefined error");
    }
}

// Also names WRQ, which parse() never yields as an opcode, so raw opcode numbers can be passed in.
QString CTftpPacket::opcodeName(int opcode)
{
    switch (opcode) {
    case Rrq:
        return QStringLiteral("RRQ");
    case Wrq:
        return QStringLiteral("WRQ");
    case Data:
        return QStringLiteral("DATA");
    case Ack:
        return QStringLiteral("ACK");
    case Error:
        return QStringLiteral("ERROR");
    case Oack:
        return QStringLiteral("OACK");
    default:
        return QStringLiteral("INVALID");
    }
}
