/*
 * Builds an ICMP echo request and judges received messages against it, without touching a socket.
 * Both directions share the sizes and the payload byte of the header, so a reply can be compared
 * byte by byte.
 */
#include "echopacket_linux.h"

#include <cstring>
#include <netinet/ip_icmp.h>

namespace EchoPacket {

namespace {

uint16_t checksum(const unsigned char *data, int len)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < len; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (len & 1)
        sum += uint32_t(data[len - 1] << 8);
    // Adds the carries back in: 0x1FFFE becomes 0xFFFF, whose complement is 0.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

} // namespace

void buildRequest(uint16_t id, uint16_t sequence, unsigned char *out)
{
    std::memset(out, 0, HeaderSize);
    std::memset(out + HeaderSize, PayloadByte, PayloadSize);
    out[0] = ICMP_ECHO;
    out[4] = uint8_t(id >> 8);
    out[5] = uint8_t(id);
    out[6] = uint8_t(sequence >> 8);
    out[7] = uint8_t(sequence);
    // The checksum field is still zero here, as the sum requires.
    const uint16_t sum = checksum(out, Size);
    out[2] = uint8_t(sum >> 8);
    out[3] = uint8_t(sum);
}

Match readReply(const unsigned char *data, size_t len, bool withIpHeader, uint16_t id,
    uint16_t sequence, bool checkId)
{
    if (withIpHeader) {
        if (len < 20)
            return Other;
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes.
        const size_t ihl = size_t(data[0] & 0x0F) * 4;
        if (ihl < 20 || len < ihl)
            return Other;
        data += ihl;
        len -= ihl;
    }
    if (len < size_t(HeaderSize) || data[0] != ICMP_ECHOREPLY || data[1] != 0)
        return Other;
    const uint16_t replyId = uint16_t(data[4] << 8 | data[5]);
    const uint16_t replySequence = uint16_t(data[6] << 8 | data[7]);
    if ((checkId && replyId != id) || replySequence != sequence)
        return Other;
    // Checked after the match, so that a stranger's packet is Other and never DamagedReply.
    if (len != size_t(Size))
        return DamagedReply;
    for (size_t i = HeaderSize; i < len; ++i) {
        if (data[i] != PayloadByte)
            return DamagedReply;
    }
    return Reply;
}

} // namespace EchoPacket
