/*
 * Reads and builds Ethernet frames as byte arrays with fields at fixed offsets, high byte first.
 * Multi-byte fields are read through u16(), which gives 0 past the end, so a short frame fails the
 * header tests instead of being read beyond its size. The payload and the ARP target are given out
 * only after isUdp() or isArpRequest() has passed; the address and port readers do no such test,
 * so their callers make it first. The builders start from a zeroed buffer, which leaves unwritten
 * fields at 0, and use the checksum routine the reading side verifies with.
 */
#include "usbframe.h"

namespace {

// These hold for an IPv4 header without options: 14 + 20 = 34 for UDP, 34 + 8 = 42 for its
// payload. isUdp() refuses other header lengths.
enum {
    EtherTypeOffset = 12,
    IpOffset = 14,
    IpHeaderSize = 20,
    UdpOffset = 34,
    PayloadOffset = 42,
    ArpSize = 28 // IPv4 over Ethernet
};

void putU16(char *p, quint16 v)
{
    p[0] = char(v >> 8);
    p[1] = char(v & 0xff);
}

void putU32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (24 - 8 * i)) & 0xff);
}

// Carries are left unfolded so that partial sums can be chained. An odd last byte counts as the
// high half of a word: a lone 0xAB adds 0xAB00.
quint32 sumWords(const char *data, int length, quint32 sum)
{
    const auto *p = reinterpret_cast<const uchar *>(data);
    for (int i = 0; i + 1 < length; i += 2)
        sum += quint32(p[i] << 8 | p[i + 1]);
    if (length & 1)
        sum += quint32(p[length - 1] << 8);
    return sum;
}

} // namespace

CUsbFrame::CUsbFrame(const QByteArray &bytes)
    : m_bytes(bytes)
{ }

quint16 CUsbFrame::u16(int offset) const
{
    if (offset + 2 > m_bytes.size())
        return 0;
    return quint16(uchar(m_bytes.at(offset)) << 8 | uchar(m_bytes.at(offset + 1)));
}

quint32 CUsbFrame::u32(int offset) const
{
    return quint32(u16(offset)) << 16 | u16(offset + 2);
}

QByteArray CUsbFrame::destinationMac() const
{
    return m_bytes.left(6);
}

QByteArray CUsbFrame::sourceMac() const
{
    return m_bytes.mid(6, 6);
}

quint16 CUsbFrame::etherType() const
{
    return m_bytes.size() < IpOffset ? 0 : u16(EtherTypeOffset);
}

bool CUsbFrame::isUdp() const
{
    if (m_bytes.size() < PayloadOffset || etherType() != EtherIpv4)
        return false;
    const char *ip = m_bytes.constData() + IpOffset;
    // 0x45 is version 4 with five 32-bit words of header. The mask 0x3fff covers the
    // more-fragments bit and the fragment offset but not don't-fragment (0x4000), which may be
    // set.
    if (uchar(ip[0]) != 0x45 || uchar(ip[9]) != 17 || (u16(IpOffset + 6) & 0x3fff) != 0)
        return false;
    const int total = u16(IpOffset + 2);
    if (total < IpHeaderSize + 8 || IpOffset + total > m_bytes.size())
        return false;
    // Summed together with its own checksum field, an intact header folds to 0xffff, and the
    // complement of that is 0.
    if (internetChecksum(ip, IpHeaderSize) != 0)
        return false;
    const int udpLength = u16(UdpOffset + 4);
    if (udpLength < 8 || udpLength > total - IpHeaderSize)
        return false;
    if (u16(UdpOffset + 6) == 0)
        return true;
    return udpChecksum(
               sourceAddress(), destinationAddress(), m_bytes.constData() + UdpOffset, udpLength)
        == 0;
}

quint32 CUsbFrame::sourceAddress() const
{
    return u32(IpOffset + 12);
}

quint32 CUsbFrame::destinationAddress() const
{
    return u32(IpOffset + 16);
}

quint16 CUsbFrame::sourcePort() const
{
    return u16(UdpOffset);
}

quint16 CUsbFrame::destinationPort() const
{
    return u16(UdpOffset + 2);
}

QByteArray CUsbFrame::udpPayload() const
{
    if (!isUdp())
        return QByteArray();
    return m_bytes.mid(PayloadOffset, u16(UdpOffset + 4) - 8);
}

bool CUsbFrame::isArpRequest() const
{
    // Hardware type 1, protocol IPv4, lengths 6 and 4, operation 1.
    return m_bytes.size() >= IpOffset + ArpSize && etherType() == EtherArp && u16(IpOffset) == 1
        && u16(IpOffset + 2) == EtherIpv4 && uchar(m_bytes.at(IpOffset + 4)) == 6
        && uchar(m_bytes.at(IpOffset + 5)) == 4 && u16(IpOffset + 6) == 1;
}

quint32 CUsbFrame::arpTargetAddress() const
{
    return isArpRequest() ? u32(IpOffset + 24) : 0;
}

quint16 CUsbFrame::internetChecksum(const char *data, int length, quint32 initial)
{
    quint32 sum = sumWords(data, length, initial);
    // Adding the carry back can carry again, hence the loop: 0x1ffff gives 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum & 0xffff);
}

quint16 CUsbFrame::udpChecksum(quint32 source, quint32 destination, const char *udp, int length)
{
    char pseudo[12];
    putU32(pseudo, source);
    putU32(pseudo + 4, destination);
    pseudo[8] = 0;
    pseudo[9] = 17;
    putU16(pseudo + 10, quint16(length));
    return internetChecksum(udp, length, sumWords(pseudo, 12, 0));
}

QByteArray CUsbFrame::udp(const QByteArray &destinationMac, const QByteArray &sourceMac,
    quint32 sourceAddress, quint32 destinationAddress, quint16 sourcePort, quint16 destinationPort,
    const QByteArray &payload)
{
    const int udpLength = 8 + int(payload.size());
    QByteArray f(qMax<int>(MinimumSize, PayloadOffset + int(payload.size())), '\0');
    char *p = f.data();
    // The address is cut or zero-padded to exactly 6 bytes: a replace() of another length would
    // shift the later fields and could move the buffer p points into.
    f.replace(0, 6, destinationMac.left(6).leftJustified(6, '\0'));
    f.replace(6, 6, sourceMac.left(6).leftJustified(6, '\0'));
    putU16(p + EtherTypeOffset, EtherIpv4);
    char *ip = p + IpOffset;
    ip[0] = 0x45;
    putU16(ip + 2, quint16(IpHeaderSize + udpLength));
    putU16(ip + 4, IpIdentification);
    ip[8] = char(IpTtl);
    ip[9] = 17;
    putU32(ip + 12, sourceAddress);
    putU32(ip + 16, destinationAddress);
    // Computed once the other header fields are in place and while the checksum field is still 0.
    putU16(ip + 10, internetChecksum(ip, IpHeaderSize));
    char *u = p + UdpOffset;
    putU16(u, sourcePort);
    putU16(u + 2, destinationPort);
    putU16(u + 4, quint16(udpLength));
    memcpy(p + PayloadOffset, payload.constData(), size_t(payload.size()));
    // Covers the header and payload by udpLength, so padding after a short payload does not count.
    quint16 sum = udpChecksum(sourceAddress, destinationAddress, u, udpLength);
    // A computed 0 is sent as all ones; 0 means "no checksum" (RFC 768).
    putU16(u + 6, sum == 0 ? 0xffff : sum);
    return f;
}

// Sender and target change places, and the operation becomes 2, a reply. The requester's hardware
// address is taken from the Ethernet header, not from the ARP sender field.
QByteArray CUsbFrame::arpReply(const CUsbFrame &request, const QByteArray &hostMac)
{
    const QByteArray &r = request.bytes();
    const QByteArray mac = hostMac.left(6).leftJustified(6, '\0');
    QByteArray f(MinimumSize, '\0');
    char *p = f.data();
    f.replace(0, 6, request.sourceMac());
    f.replace(6, 6, mac);
    putU16(p + EtherTypeOffset, EtherArp);
    char *a = p + IpOffset;
    putU16(a, 1);
    putU16(a + 2, EtherIpv4);
    a[4] = 6;
    a[5] = 4;
    putU16(a + 6, 2);
    f.replace(IpOffset + 8, 6, mac);
    f.replace(IpOffset + 14, 4, r.mid(IpOffset + 24, 4)); // the address asked for
    f.replace(IpOffset + 18, 6, request.sourceMac()); // the requester
    f.replace(IpOffset + 24, 4, r.mid(IpOffset + 14, 4));
    return f;
}
