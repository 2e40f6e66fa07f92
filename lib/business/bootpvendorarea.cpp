/*
 * Reads and writes the 64-byte vendor area of a BOOTP message: a cookie, then options of tag,
 * length and data. Reading runs from parse() through findOption() to readVendorOption(), which
 * unpacks option 43 into the member values that isBootLoaderRequest() judges. Writing starts with
 * startOptions(), goes on with addOption() and ends with endOptions(). Both directions share m_raw
 * and m_used, the number of bytes in use; writing fills only these and leaves the unpacked values
 * at their defaults.
 */
#include "bootpvendorarea.h"

#include "cassert.h"

#include <QStringList>

#include <cstring>

namespace {

const uchar magicCookie[CBootpVendorArea::CookieSize] = {99, 130, 83, 99};

// Data bytes that follow each sub-tag of option 43; the records carry no length byte.
int subRecordSize(int subTag)
{
    // Without a length byte an unknown sub-tag cannot be skipped, so -1 ends the reading. One
    // record of each kind takes 45 data bytes and 8 sub-tags; with the identifier, option header
    // and cookie that is 61 of the 64 bytes.
    switch (subTag) {
    case 5:
        return 2;
    case 6:
        return 3;
    case 7:
        return 1;
    case 8:
        return 16;
    case 9:
        return 2;
    case 10:
        return 12;
    case 11:
        return 8;
    case 12:
        return 1;
    default:
        return -1;
    }
}

} // namespace

CBootpVendorArea::CBootpVendorArea() = default;

CBootpVendorArea::CBootpVendorArea(const QByteArray &raw)
{
    parse(raw);
}

void CBootpVendorArea::parse(const QByteArray &raw)
{
    // Cleared first, so a short input is followed by zeros and not by bytes of an earlier one.
    m_raw.fill(0);
    clearValues();
    m_used = qMin<int>(raw.size(), Size);
    std::memcpy(m_raw.data(), raw.constData(), size_t(m_used));
    // A cookie alone, or less, holds no option; the values keep their defaults and no error is
    // set.
    if (m_used <= CookieSize)
        return;
    readVendorOption();
}

// Leaves m_raw and m_used alone; both callers set these themselves.
void CBootpVendorArea::clearValues()
{
    m_subRecords = 0;
    m_error = false;
    m_identifier.clear();
    m_vendorWord = 0;
    m_bootLoaderVersion.fill(0);
    m_flags = 0;
    m_deviceId.clear();
    m_seaVersion = 0;
    m_vendorBytes.fill(0);
    m_build = {255, 0, 0, 0, 0, 0, 0, 0};
    m_marker = 0;
}

void CBootpVendorArea::readVendorOption()
{
    const int tagPos = findOption(VendorOption);
    if (tagPos < 0)
        return;
    // An option claiming more bytes than the area holds ends with the area.
    const int end = qMin(tagPos + 2 + int(m_raw[size_t(tagPos) + 1]), m_used);
    // With the tag at offset 4 and a length of 55, the identifier is at 6, the first sub-tag at 8
    // and end is 61.
    int pos = tagPos + 2;
    if (pos + 2 > end)
        return;
    m_identifier = QByteArray(reinterpret_cast<const char *>(m_raw.data() + pos), 2);
    pos += 2;
    while (pos < end) {
        const int subTag = m_raw[size_t(pos)];
        if (subTag == EndTag)
            break;
        const int size = subRecordSize(subTag);
        // Bounds every read through v below. Records read before the bad one keep their values,
        // but m_error makes isBootLoaderRequest() refuse the whole.
        if (size < 0 || pos + 1 + size > end) {
            m_error = true;
            break;
        }
        const uchar *v = m_raw.data() + pos + 1;
        switch (subTag) {
        case 5:
            m_vendorWord = quint16((v[0] << 8) | v[1]);
            break;
        case 6:
            std::memcpy(m_bootLoaderVersion.data(), v, 3);
            break;
        case 7:
            m_flags = v[0];
            break;
        // A text that fills all 16 bytes has no terminating zero, hence the bounded length.
        case 8:
            m_deviceId = QString::fromLatin1(reinterpret_cast<const char *>(v),
                int(qstrnlen(reinterpret_cast<const char *>(v), 16)));
            break;
        case 9:
            m_seaVersion = quint16((v[0] << 8) | v[1]);
            break;
        case 10:
            std::memcpy(m_vendorBytes.data(), v, 12);
            break;
        case 11:
            std::memcpy(m_build.data(), v, 8);
            break;
        case 12:
            m_marker = v[0];
            break;
        }
        ++m_subRecords;
        pos += size + 1;
    }
}

QByteArray CBootpVendorArea::raw() const
{
    return QByteArray(reinterpret_cast<const char *>(m_raw.data()), Size);
}

int CBootpVendorArea::findOption(int tag) const
{
    // The cookie is not verified: some bootloaders are known only by what follows it.
    int pos = CookieSize;
    while (pos < m_used) {
        const int t = m_raw[size_t(pos)];
        if (t == EndTag)
            return -1;
        // A tag in the last used byte has no length byte and counts as missing, so callers may
        // read the byte after a found tag.
        if (pos + 1 >= m_used)
            return -1;
        if (t == tag)
            return pos;
        // Steps over tag, length and data: a 4-byte option at offset 4 puts the next at 10.
        pos += 2 + m_raw[size_t(pos) + 1];
    }
    return -1;
}

QByteArray CBootpVendorArea::optionData(int tag) const
{
    const int pos = findOption(tag);
    if (pos < 0)
        return QByteArray();
    // Cut to the bytes in use; never negative, as findOption() returns only tags that have a
    // length byte.
    const int length = qMin(int(m_raw[size_t(pos) + 1]), m_used - pos - 2);
    return QByteArray(reinterpret_cast<const char *>(m_raw.data() + pos + 2), length);
}

void CBootpVendorArea::startOptions()
{
    m_raw.fill(0);
    clearValues();
    std::memcpy(m_raw.data(), magicCookie, CookieSize);
    m_used = CookieSize;
}

bool CBootpVendorArea::addOption(int tag, const void *data, int length)
{
    CASSERT(m_used >= CookieSize);
    // After the cookie one option of 58 data bytes fits exactly, 4 + 2 + 58 = 64, but then
    // endOptions() has no room left.
    if (m_used < CookieSize || tag < 0 || tag > 255 || length < 0 || length > 255
        || m_used + 2 + length > Size)
        return false;
    m_raw[size_t(m_used)] = uchar(tag);
    m_raw[size_t(m_used) + 1] = uchar(length);
    if (length > 0)
        std::memcpy(m_raw.data() + m_used + 2, data, size_t(length));
    m_used += 2 + length;
    return true;
}

bool CBootpVendorArea::endOptions()
{
    if (m_used >= Size)
        return false;
    // Close the area last: findOption() stops at this tag and would not see an option added behind
    // it.
    m_raw[size_t(m_used++)] = EndTag;
    return true;
}

bool CBootpVendorArea::isBootLoaderRequest() const
{
    return m_used > CookieSize && m_subRecords == 8 && !m_error && m_identifier == "NV"
        && m_bootLoaderVersion[0] >= 1 && m_flags != 0 && m_marker == 255;
}

QString CBootpVendorArea::bootLoaderVersionText() const
{
    return QStringLiteral("%1.%2.%3")
        .arg(m_bootLoaderVersion[0])
        .arg(m_bootLoaderVersion[1])
        .arg(m_bootLoaderVersion[2]);
}

QString CBootpVendorArea::seaVersionText() const
{
    // No leading zeros: 0x01a0 gives "0x1a0".
    return QStringLiteral("0x%1").arg(m_seaVersion, 0, 16);
}

QString CBootpVendorArea::buildText() const
{
    if (m_build[0] == 255)
        return QStringLiteral("?");
    return QStringLiteral("%1.%2.%3.%4.%5")
        .arg(m_build[0])
        .arg(m_build[1])
        .arg(m_build[2])
        .arg(m_build[3])
        .arg(m_build[4]);
}

QStringList CBootpVendorArea::flagNames(quint8 flags)
{
    // The index is the bit number, so the order must follow the Flag enum. Flags 0x41 give the
    // first and last name; bit 7 has no name and is left out.
    static const char *const names[] = {"_BOOTL_REQUEST_CLI", "_BOOTL_INVALID_DOWNLOAD",
        "_BOOTL_NO_OPER_SOFTWARE", "_BOOTL_FLASHING_FAILED", "_BOOTL_INVALID_RIP",
        "_BOOTL_OPER_STARTUP_FAILED", "_BOOTL_REQUEST_BUTTON"};
    QStringList result;
    for (int bit = 0; bit < 7; ++bit) {
        if (flags & (1 << bit))
            result.append(QLatin1String(names[bit]));
    }
    return result;
}
