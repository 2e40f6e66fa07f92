// The device emulator's request parser: whatever reaches the emulated devices' socket.

#include "fuzzsupport.h"
#include "simrequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    const CSimRequest request(NeroviaFuzz::bytes(data, size));
    (void)CSimRequest::resultText(request.result());
    if (!request.isValid())
        return 0;
    (void)CSimRequest::methodName(request.method());
    (void)request.headers();
    (void)request.piece();
    (void)request.header(QStringLiteral("FILE-NAME"));
    (void)request.seqNr();
    return 0;
}
