/*
 * Converts BOOTP messages between their 300-byte wire form and a set of plain fields held behind a
 * pointer. The stream constructor reads the fields in wire order and hands the last 64 bytes to
 * the vendor area to decode; write() puts the same fields out in the same order, so a change to
 * one needs the matching change in the other. The byte array constructor and toByteArray() only
 * wrap these two. Validity is decided by parsing alone: the setters don't touch it, and write()
 * doesn't ask for it.
 */
#include "bootpdatagram.h"

#include <QIODevice>

#include <array>
#include <cstring>

class CBootpDatagramPrivate
{
public:
    // True from the start, so a datagram built field by field counts as valid; the parsing
    // constructor clears it first and sets it again as its last step.
    bool valid = true;
    quint8 op = CBootpDatagram::Reply;
    quint8 htype = 1;
    quint8 hlen = 6;
    quint8 hops = 0;
    quint32 xid = 0;
    quint16 secs = 0;
    quint16 flags = 0;
    // The four addresses are kept as plain numbers, so the stream's byte order setting converts
    // them like any other integer.
    quint32 ciaddr = 0;
    quint32 yiaddr = 0;
    quint32 siaddr = 0;
    quint32 giaddr = 0;
    std::array<char, CBootpDatagram::ChaddrSize> chaddr = {};
    std::array<char, CBootpDatagram::SnameSize> sname = {};
    std::array<char, CBootpDatagram::FileSize> file = {};
    CBootpVendorArea vendor;
};

namespace {

// A received field may be filled to its last byte with no terminating zero, so the length search
// is bounded by the field's size.
QString fieldText(const char *field, int size)
{
    return QString::fromLatin1(field, int(qstrnlen(field, size_t(size))));
}

template<size_t N>
void setFieldText(std::array<char, N> &field, const QString &text)
{
    // Zeroing the whole field first removes the tail of a longer earlier text and supplies the
    // terminator. With N = 128, a 200-character text is cut to 127 bytes and byte 127 stays zero.
    field.fill(0);
    const QByteArray latin = text.left(int(N) - 1).toLatin1();
    std::memcpy(field.data(), latin.constData(), size_t(latin.size()));
}

} // namespace

CBootpDatagram::CBootpDatagram()
    : d(std::make_unique<CBootpDatagramPrivate>())
{ }

CBootpDatagram::CBootpDatagram(QDataStream &stream, int length)
    : d(std::make_unique<CBootpDatagramPrivate>())
{
    // Each early return below leaves the datagram invalid, possibly with some fields already
    // filled in.
    d->valid = false;
    // Checked before anything is read, so a wrong length leaves the stream where it was.
    if (length != Size)
        return;
    stream.setByteOrder(QDataStream::BigEndian);
    stream >> d->op >> d->htype >> d->hlen;
    if (d->op != Request && d->op != Reply)
        return;
    if (d->htype != 1 || d->hlen != 6)
        return;
    stream >> d->hops >> d->xid >> d->secs >> d->flags >> d->ciaddr >> d->yiaddr >> d->siaddr
        >> d->giaddr;
    QByteArray vendor(CBootpVendorArea::Size, 0);
    // The operands run left to right, which keeps the reads in wire order. A stream shorter than
    // the claimed length shows up as a short count here, and the status covers the numbers read
    // above.
    if (stream.readRawData(d->chaddr.data(), ChaddrSize) != ChaddrSize
        || stream.readRawData(d->sname.data(), SnameSize) != SnameSize
        || stream.readRawData(d->file.data(), FileSize) != FileSize
        || stream.readRawData(vendor.data(), vendor.size()) != vendor.size()
        || stream.status() != QDataStream::Ok)
        return;
    d->vendor.parse(vendor);
    d->valid = true;
}

CBootpDatagram::CBootpDatagram(const QByteArray &bytes)
    : d(std::make_unique<CBootpDatagramPrivate>())
{
    QDataStream stream(bytes);
    *this = CBootpDatagram(stream, int(bytes.size()));
}

// Because the copy operations are declared, the class has no implicit move: moving a datagram
// copies it, and d is never left null.
CBootpDatagram::CBootpDatagram(const CBootpDatagram &other)
    : d(std::make_unique<CBootpDatagramPrivate>(*other.d))
{ }

CBootpDatagram &CBootpDatagram::operator=(const CBootpDatagram &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

CBootpDatagram::~CBootpDatagram() = default;

bool CBootpDatagram::isValid() const
{
    return d->valid;
}
quint8 CBootpDatagram::op() const
{
    return d->op;
}
void CBootpDatagram::setOp(quint8 op)
{
    d->op = op;
}
quint8 CBootpDatagram::htype() const
{
    return d->htype;
}
void CBootpDatagram::setHtype(quint8 htype)
{
    d->htype = htype;
}
quint8 CBootpDatagram::hlen() const
{
    return d->hlen;
}
void CBootpDatagram::setHlen(quint8 hlen)
{
    d->hlen = hlen;
}
quint8 CBootpDatagram::hops() const
{
    return d->hops;
}
void CBootpDatagram::setHops(quint8 hops)
{
    d->hops = hops;
}
quint32 CBootpDatagram::xid() const
{
    return d->xid;
}
void CBootpDatagram::setXid(quint32 xid)
{
    d->xid = xid;
}
quint16 CBootpDatagram::secs() const
{
    return d->secs;
}
void CBootpDatagram::setSecs(quint16 secs)
{
    d->secs = secs;
}
quint16 CBootpDatagram::flags() const
{
    return d->flags;
}
void CBootpDatagram::setFlags(quint16 flags)
{
    d->flags = flags;
}
CIpAddress CBootpDatagram::ciaddr() const
{
    return CIpAddress(d->ciaddr);
}
void CBootpDatagram::setCiaddr(const CIpAddress &address)
{
    d->ciaddr = address.ip4Addr();
}
CIpAddress CBootpDatagram::yiaddr() const
{
    return CIpAddress(d->yiaddr);
}
void CBootpDatagram::setYiaddr(const CIpAddress &address)
{
    d->yiaddr = address.ip4Addr();
}
CIpAddress CBootpDatagram::siaddr() const
{
    return CIpAddress(d->siaddr);
}
void CBootpDatagram::setSiaddr(const CIpAddress &address)
{
    d->siaddr = address.ip4Addr();
}
CIpAddress CBootpDatagram::giaddr() const
{
    return CIpAddress(d->giaddr);
}
void CBootpDatagram::setGiaddr(const CIpAddress &address)
{
    d->giaddr = address.ip4Addr();
}
// Points into this datagram, so it's good only as long as the datagram lives. The bytes have no
// terminator of their own.
const char *CBootpDatagram::chaddr() const
{
    return d->chaddr.data();
}

// The old address is zeroed before the copy, so bytes must not point into this datagram's own
// chaddr(). With length 0 it isn't read and may be null.
bool CBootpDatagram::setChaddr(const char *bytes, int length)
{
    if (length < 0 || length > ChaddrSize)
        return false;
    d->chaddr.fill(0);
    if (length > 0)
        std::memcpy(d->chaddr.data(), bytes, size_t(length));
    // A length of 6 gives hlen 6 and ten zero bytes behind the address. Other lengths are stored
    // too, but the parsing constructor rejects a datagram whose hlen isn't 6.
    d->hlen = quint8(length);
    return true;
}

QString CBootpDatagram::file() const
{
    return fieldText(d->file.data(), FileSize);
}
void CBootpDatagram::setFile(const QString &file)
{
    setFieldText(d->file, file);
}
QString CBootpDatagram::sname() const
{
    return fieldText(d->sname.data(), SnameSize);
}
void CBootpDatagram::setSname(const QString &sname)
{
    setFieldText(d->sname, sname);
}
const CBootpVendorArea &CBootpDatagram::vendor() const
{
    return d->vendor;
}
CBootpVendorArea &CBootpDatagram::vendor()
{
    return d->vendor;
}

void CBootpDatagram::write(QDataStream &stream) const
{
    // The caller's stream keeps this byte order afterwards. The numbers take 28 bytes, then come
    // 16, 64, 128 and 64 bytes, 300 in all.
    stream.setByteOrder(QDataStream::BigEndian);
    stream << d->op << d->htype << d->hlen << d->hops << d->xid << d->secs << d->flags << d->ciaddr
           << d->yiaddr << d->siaddr << d->giaddr;
    stream.writeRawData(d->chaddr.data(), ChaddrSize);
    stream.writeRawData(d->sname.data(), SnameSize);
    stream.writeRawData(d->file.data(), FileSize);
    // Writes the whole area whatever its used length, since the message size is fixed.
    stream.writeRawData(reinterpret_cast<const char *>(d->vendor.data()), CBootpVendorArea::Size);
}

QByteArray CBootpDatagram::toByteArray() const
{
    QByteArray bytes;
    bytes.reserve(Size);
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    write(stream);
    return bytes;
}
