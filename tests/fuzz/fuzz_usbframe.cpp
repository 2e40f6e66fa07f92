// An Ethernet frame as the USB relay reads it from the link.

#include "fuzzsupport.h"
#include "usbframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    const CUsbFrame frame(NeroviaFuzz::bytes(data, size));
    (void)frame.etherType();
    (void)frame.sourceMac();
    if (frame.isUdp()) {
        // The payload never reaches past the frame, whatever the length fields say.
        if (frame.udpPayload().size() + CUsbFrame::HeaderSize > frame.size())
            __builtin_trap();
        (void)frame.sourcePort();
        (void)frame.destinationAddress();
    }
    if (frame.isArpRequest()
        && CUsbFrame::arpReply(frame, QByteArray(6, char(2))).size() != CUsbFrame::MinimumSize)
        __builtin_trap();
    return 0;
}
