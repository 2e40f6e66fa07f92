#ifndef USBFRAME_H
#define USBFRAME_H

#include <QByteArray>

/// The Ethernet frames that travel over the USB modem link: reading the few fields the relay
/// looks at, and building the IPv4/UDP and ARP frames it sends to the device. Every reader
/// checks the frame's length first, so a short or lying frame reads as "not that kind".
class CUsbFrame
{
public:
    enum {
        HeaderSize = 42, // Ethernet 14 + IPv4 20 + UDP 8
        MinimumSize = 60, // Ethernet minimum without the frame check sequence
        MaximumReadSize = 511, // the most the link delivers in one read
        EtherIpv4 = 0x0800,
        EtherArp = 0x0806,
        IpIdentification = 0xFDFD,
        IpTtl = 128
    };

    explicit CUsbFrame(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }
    int size() const { return int(m_bytes.size()); }
    QByteArray destinationMac() const;
    QByteArray sourceMac() const;
    /// 0 when the frame is too short to carry one.
    quint16 etherType() const;

    /// A well-formed IPv4 frame carrying UDP: header length 20, no fragment, protocol 17, the
    /// IPv4 header checksum right, the UDP length within the IPv4 total length and the frame,
    /// and the UDP checksum right or absent.
    bool isUdp() const;
    quint32 sourceAddress() const;
    quint32 destinationAddress() const;
    quint16 sourcePort() const;
    quint16 destinationPort() const;
    /// The UDP payload by the UDP length field (padding left out); empty unless isUdp().
    QByteArray udpPayload() const;

    /// An ARP request for IPv4 over Ethernet, long enough to answer.
    bool isArpRequest() const;
    /// The address an ARP request asks for; 0 unless isArpRequest().
    quint32 arpTargetAddress() const;

    /// IPv4 + UDP around payload, padded to 60 bytes.
    static QByteArray udp(const QByteArray &destinationMac, const QByteArray &sourceMac,
        quint32 sourceAddress, quint32 destinationAddress, quint16 sourcePort,
        quint16 destinationPort, const QByteArray &payload);
    /// The answer to request (isArpRequest()): hostMac has the address that was asked for.
    static QByteArray arpReply(const CUsbFrame &request, const QByteArray &hostMac);

    /// The Internet checksum (RFC 1071) of data, with initial as a partial sum.
    static quint16 internetChecksum(const char *data, int length, quint32 initial = 0);
    static quint16 udpChecksum(quint32 source, quint32 destination, const char *udp, int length);

private:
    quint16 u16(int offset) const;
    quint32 u32(int offset) const;

    QByteArray m_bytes;
};

#endif // USBFRAME_H
