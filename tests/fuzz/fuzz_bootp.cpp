// A BOOTP datagram as the BOOTP server receives it, with its vendor area and the bootloader
// record that the finder and the bootloader client build from it.

#include "bootloaderdevice.h"
#include "bootpdatagram.h"
#include "fuzzsupport.h"
#include "ipinterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    const CBootpDatagram datagram(NeroviaFuzz::bytes(data, size));
    if (!datagram.isValid())
        return 0;
    (void)datagram.file();
    (void)datagram.sname();
    (void)datagram.ciaddr().toString();
    const CBootpVendorArea &vendor = datagram.vendor();
    for (int tag = 0; tag < 256; ++tag)
        (void)vendor.optionData(tag);
    (void)vendor.bootLoaderVersionText();
    (void)vendor.seaVersionText();
    (void)vendor.buildText();
    (void)CBootpVendorArea::flagNames(vendor.flags());
    if (datagram.isBootLoaderRequest()) {
        const CBootLoaderDevice device(datagram, CIpInterface());
        (void)device.id();
        (void)device.boardName();
        (void)device.macAddress().toString();
        (void)device.bootLoaderVersionText();
    }
    // What the server writes must read back as the same datagram.
    const QByteArray written = datagram.toByteArray();
    const CBootpDatagram again(written);
    if (!again.isValid() || again.toByteArray() != written)
        __builtin_trap();
    return 0;
}
