#ifndef ECHOPACKET_LINUX_H
#define ECHOPACKET_LINUX_H

// The ICMP echo of the address probe, in plain C++: the probe of the library and the one the
// socket helper runs for programs without the privilege build and read the same packets.

#include <cstddef>
#include <cstdint>

namespace EchoPacket {

constexpr int HeaderSize = 8;
/// 32 bytes of 'E': only a reply that brings them back whole proves a live host.
constexpr int PayloadSize = 32;
constexpr char PayloadByte = 'E';
constexpr int Size = HeaderSize + PayloadSize;

/// Writes an echo request with the payload into out (Size bytes), checksum included.
void buildRequest(uint16_t id, uint16_t sequence, unsigned char *out);

enum Match { Other, Reply, DamagedReply };

/// Reads one received message: an echo reply of this request (with its payload whole), one
/// whose payload differs, or something else. withIpHeader: a raw socket hands over the IP
/// header first. checkId: a datagram socket replaces the identifier with its own, so only a
/// raw socket's replies can be told by it.
Match readReply(const unsigned char *data, size_t len, bool withIpHeader, uint16_t id,
    uint16_t sequence, bool checkId);

} // namespace EchoPacket

#endif // ECHOPACKET_LINUX_H
