// A system software image file as the user may be handed one: its header, board name,
// version, tag area and configuration block.

#include "bootloaderimage.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    static NeroviaFuzz::MemoryFile file;
    const QString path = file.write(NeroviaFuzz::bytes(data, size));
    CBootLoaderImage image(path);
    if (image.open(QIODevice::ReadOnly)) {
        (void)image.cookie();
        (void)image.boardName();
        (void)image.version();
        (void)image.headerText();
        (void)image.tagValue1();
        (void)image.tagValue2();
        (void)image.tagValue3();
        (void)image.configBlock();
        (void)image.readAll();
        image.close();
    } else {
        (void)image.errorText();
    }
    return 0;
}
