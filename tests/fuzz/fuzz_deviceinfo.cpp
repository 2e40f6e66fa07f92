// The content of an INFO reply, parsed into the device record, and everything the list
// view, the details dialog and the console derive from it.

#include "devwizard.h"
#include "fuzzsupport.h"
#include "neroviadev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    CNeroviaDev device;
    if (!device.parseInfo(QString::fromLatin1(NeroviaFuzz::bytes(data, size))))
        return 0;
    (void)device.name();
    (void)device.friendlyName();
    (void)device.boardName();
    (void)device.build(true);
    (void)device.build(false);
    (void)device.tpVersion();
    (void)device.isPasswordProtected();
    (void)device.isFactoryConfig();
    for (int i = 0; i < 4; ++i)
        (void)device.ipAddress(i).toString();
    (void)device.mdapVersion();
    (void)device.bootLoaderWaitTime();
    (void)device.startupWaitTime();
    (void)device.flashTime();
    const CDevWizard wizard(device);
    (void)wizard.bootLoaderReasons(QStringLiteral(" "));
    const CNeroviaDev copy(device);
    if (!(copy == device))
        __builtin_trap();
    return 0;
}
