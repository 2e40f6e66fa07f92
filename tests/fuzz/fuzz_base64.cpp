// Base64 as it travels in MDAP contents: any text must decode or be refused within the room
// the client gives it, and any bytes must come back unchanged from encoding and decoding.

#include "fuzzsupport.h"
#include "mdapheader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    const QByteArray input = NeroviaFuzz::bytes(data, size);

    // Decoding, with the room the MDAP client reserves.
    const QByteArray text
        = input.left(input.indexOf('\0') < 0 ? input.size() : input.indexOf('\0'));
    uint length = uint(text.size() / 4 * 3 + 3);
    QByteArray decoded(int(length), '\0');
    if (base64Decode(text.constData(), decoded.data(), &length) && length > uint(decoded.size()))
        __builtin_trap();

    // Encoding and back; nothing encodes to an empty text, which is no Base64 content.
    if (size == 0)
        return 0;
    const int room = int(size / 3 * 4 + 8);
    QByteArray encoded(room, '\0');
    if (!base64Encode(data, int(size), encoded.data(), room))
        __builtin_trap();
    uint back = uint(size + 3);
    QByteArray roundTrip(int(back), '\0');
    if (!base64Decode(encoded.constData(), roundTrip.data(), &back) || back != size
        || std::memcmp(roundTrip.constData(), data, size) != 0)
        __builtin_trap();
    if (QByteArray::fromBase64(QByteArray(encoded.constData())) != input)
        __builtin_trap();
    return 0;
}
