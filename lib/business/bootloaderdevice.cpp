/*
 * Fills a device description once, in the constructor, from a BOOTP request and its vendor area,
 * and turns the two version numbers into text on demand.
 */
#include "bootloaderdevice.h"

CBootLoaderDevice::CBootLoaderDevice() = default;

CBootLoaderDevice::CBootLoaderDevice(const CBootpDatagram &request, const CIpInterface &intf)
    : m_intf(intf)
{
    const CBootpVendorArea &v = request.vendor();
    m_boardName = request.file();
    m_macAddress.setBytes(reinterpret_cast<const uchar *>(request.chaddr()));
    m_vendorWord = v.vendorWord();
    m_bootLoaderVersion = v.bootLoaderVersion();
    m_flags = v.flags();
    m_id = v.deviceId().trimmed();
    m_seaVersion = v.seaVersion();
    m_vendorBytes = v.vendorBytes();
    m_build = v.buildText();
    m_marker = v.marker();
}

QString CBootLoaderDevice::bootLoaderVersionText() const
{
    return QStringLiteral("%1.%2.%3")
        .arg(m_bootLoaderVersion[0])
        .arg(m_bootLoaderVersion[1])
        .arg(m_bootLoaderVersion[2]);
}

QString CBootLoaderDevice::seaVersionText() const
{
    // Base 16 without padding: 258 becomes "0x102", so texts of different values may differ in
    // length.
    return QStringLiteral("0x%1").arg(m_seaVersion, 0, 16);
}
