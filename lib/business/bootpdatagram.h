#ifndef BOOTPDATAGRAM_H
#define BOOTPDATAGRAM_H

#include "bootpvendorarea.h"
#include "ipaddress.h"

#include <QByteArray>
#include <QDataStream>
#include <QMetaType>
#include <QString>

#include <memory>

class CBootpDatagramPrivate;

/// One BOOTP message: 300 bytes in the classic layout, numbers big-endian. A new datagram is
/// a valid reply (op 2) for Ethernet with every other field zero. Copies are deep.
class CBootpDatagram
{
public:
    enum { Size = 300, ChaddrSize = 16, SnameSize = 64, FileSize = 128 };
    enum Op { Request = 1, Reply = 2 };
    static constexpr quint16 BroadcastFlag = 0x8000;

    CBootpDatagram();
    /// Parses length bytes from stream; anything but a 300-byte Ethernet request or reply
    /// gives an invalid datagram.
    CBootpDatagram(QDataStream &stream, int length);
    explicit CBootpDatagram(const QByteArray &bytes);
    CBootpDatagram(const CBootpDatagram &other);
    CBootpDatagram &operator=(const CBootpDatagram &other);
    ~CBootpDatagram();

    bool isValid() const;

    quint8 op() const;
    void setOp(quint8 op);
    quint8 htype() const;
    void setHtype(quint8 htype);
    quint8 hlen() const;
    void setHlen(quint8 hlen);
    quint8 hops() const;
    void setHops(quint8 hops);
    quint32 xid() const;
    void setXid(quint32 xid);
    quint16 secs() const;
    void setSecs(quint16 secs);
    quint16 flags() const;
    void setFlags(quint16 flags);
    bool isBroadcast() const { return flags() & BroadcastFlag; }

    CIpAddress ciaddr() const;
    void setCiaddr(const CIpAddress &address);
    CIpAddress yiaddr() const;
    void setYiaddr(const CIpAddress &address);
    CIpAddress siaddr() const;
    void setSiaddr(const CIpAddress &address);
    CIpAddress giaddr() const;
    void setGiaddr(const CIpAddress &address);

    /// The 16 chaddr bytes.
    const char *chaddr() const;
    /// False when length exceeds 16; otherwise copies the bytes, zero-fills the rest and
    /// sets hlen to length.
    bool setChaddr(const char *bytes, int length);

    QString file() const;
    /// Latin-1, cut to 127 characters so that a terminating zero byte always remains.
    void setFile(const QString &file);
    QString sname() const;
    /// Latin-1, cut to 63 characters.
    void setSname(const QString &sname);

    const CBootpVendorArea &vendor() const;
    CBootpVendorArea &vendor();
    bool isBootLoaderRequest() const { return vendor().isBootLoaderRequest(); }

    void write(QDataStream &stream) const;
    /// The 300 bytes.
    QByteArray toByteArray() const;

private:
    std::unique_ptr<CBootpDatagramPrivate> d;
};

Q_DECLARE_METATYPE(CBootpDatagram)

#endif // BOOTPDATAGRAM_H
