// A TFTP packet as the server and the device emulator receive it.

#include "fuzzsupport.h"
#include "tftppacket.h"
#include "tftptxn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    // Malformed packets are not filtered out: the calls below must cope with them too.
    const CTftpPacket packet(NeroviaFuzz::bytes(data, size));
    (void)packet.fileName();
    (void)packet.mode();
    (void)packet.errorMessage();
    (void)packet.payload();
    (void)CTftpPacket::opcodeName(packet.opcode());
    (void)CTftpPacket::errorText(packet.errorCode());
    if (packet.opcode() == CTftpPacket::Rrq) {
        const int blockSize = CTftpTxn::effectiveBlockSize(packet);
        // Whatever block size the request asks for, the one used must lie between 8 and
        // MaxBlockSize; the trap makes a violation count as a crash.
        if (blockSize < 8 || blockSize > int(CTftpTxn::MaxBlockSize))
            __builtin_trap();
    }
    return 0;
}
