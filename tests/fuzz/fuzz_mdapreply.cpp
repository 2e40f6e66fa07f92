// MDAP replies as a device sends them, and their reassembly: the input is a series of
// datagrams cut at NUL bytes, parsed one by one and put together until the last piece.

#include "fuzzsupport.h"
#include "mdapheader.h"
#include "mdapreassembly.h"
#include "mdapreply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    // Small caps, so that the fuzzer reaches them.
    CMdapReassembly content(4096, 64);
    for (const QByteArray &datagram : NeroviaFuzz::parts(NeroviaFuzz::bytes(data, size), '\0')) {
        const CMdapReply reply(QString::fromLatin1(datagram));
        (void)reply.antId();
        (void)reply.toHostAddress();
        (void)reply.toHostPort();
        (void)reply.startLine();
        (void)reply.headerLines();
        (void)reply.status();
        (void)reply.headers();
        if (!reply.isValid())
            continue;
        // A parsed reply must build a datagram that parses to the same reply.
        const CMdapReply again(reply.toDatagram());
        if (!again.isValid() || again.antId() != reply.antId() || again.isLast() != reply.isLast())
            __builtin_trap();
        if (!content.append(reply.content()))
            break;
        if (!reply.isLast())
            continue;
        QString text;
        QByteArray bytes;
        content.finish(reply.isEncBase64(), &text, &bytes);
        content.clear();
    }
    return 0;
}
