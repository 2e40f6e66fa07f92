/*
 * Picks the link engine from the settings; neither choice opens a device yet, which is left to
 * open().
 */
#include "usbframelink_p.h"
#include "usbframesocket_p.h"
#include "usblibusblink_p.h"

std::unique_ptr<CUsbFrameLink> CUsbFrameLink::create(const CUsbLinkSettings &settings)
{
    if (settings.usesFrameSocket())
        return std::make_unique<CUsbFrameSocket>(settings.frameSocketPath);
    return std::make_unique<CUsbLibusbLink>(settings);
}
