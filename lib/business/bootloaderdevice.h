#ifndef BOOTLOADERDEVICE_H
#define BOOTLOADERDEVICE_H

#include "bootpdatagram.h"
#include "ipinterface.h"
#include "macaddress.h"

#include <QMetaType>
#include <QString>

#include <array>

/// What one BOOTP request of a bootloader says about its device, and the host interface it
/// came in on.
class CBootLoaderDevice
{
public:
    CBootLoaderDevice();
    CBootLoaderDevice(const CBootpDatagram &request, const CIpInterface &intf);

    /// The request's file field: the board the bootloader runs on.
    QString boardName() const { return m_boardName; }
    CMacAddress macAddress() const { return m_macAddress; }
    quint16 vendorWord() const { return m_vendorWord; }
    std::array<uchar, 3> bootLoaderVersion() const { return m_bootLoaderVersion; }
    QString bootLoaderVersionText() const;
    quint8 flags() const { return m_flags; }
    /// The device identifier, white space stripped at both ends.
    QString id() const { return m_id; }
    quint16 seaVersion() const { return m_seaVersion; }
    QString seaVersionText() const;
    std::array<uchar, 12> vendorBytes() const { return m_vendorBytes; }
    QString build() const { return m_build; }
    quint8 marker() const { return m_marker; }
    CIpInterface intf() const { return m_intf; }

private:
    QString m_boardName;
    CMacAddress m_macAddress;
    quint16 m_vendorWord = 0;
    std::array<uchar, 3> m_bootLoaderVersion = {};
    quint8 m_flags = 0;
    QString m_id;
    quint16 m_seaVersion = 0;
    std::array<uchar, 12> m_vendorBytes = {};
    QString m_build = QStringLiteral("?");
    quint8 m_marker = 0;
    CIpInterface m_intf;
};

Q_DECLARE_METATYPE(CBootLoaderDevice)

#endif // BOOTLOADERDEVICE_H
