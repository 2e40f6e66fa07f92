/*
 * Holds an IPv4 address with a prefix length and works out masks, network bounds and text from
 * them. Text is reduced to a 32-bit number in host order, and the calculations combine that number
 * with the mask of the effective prefix. Stored and effective prefix differ when none was given,
 * so code that copies or compares must choose between m_prefixLength and prefixLength(). The valid
 * flag records that a value was supplied, not that its text could be parsed.
 */
#include "ipaddress.h"

#include <cstdlib>

namespace {

quint32 maskOfLength(quint8 length)
{
    // Shifting a 32-bit value by 32 is undefined in C++, so length 0 needs its own answer. A
    // length of 24 shifts by 8 and gives 0xFFFFFF00.
    if (length == 0)
        return 0;
    if (length >= 32)
        return 0xFFFFFFFFu;
    return 0xFFFFFFFFu << (32 - length);
}

// A text that is no dotted IPv4 address leaves the previous value, which QHostAddress itself
// would turn into a null address.
bool parseIpv4(const QString &text, quint32 *value)
{
    QHostAddress parsed;
    if (!parsed.setAddress(text))
        return false;
    bool ok = false;
    const quint32 v = parsed.toIPv4Address(&ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}

} // namespace

CIpAddress::CIpAddress()
    : QHostAddress(quint32(0))
{ }

CIpAddress::CIpAddress(quint32 address)
    : QHostAddress(address)
    , m_valid(true)
{ }

CIpAddress::CIpAddress(quint32 address, quint8 prefixLength)
    : QHostAddress(address)
    , m_prefixLength(prefixLength)
    , m_valid(true)
{ }

CIpAddress::CIpAddress(const QHostAddress &address)
    : QHostAddress(address)
    , m_valid(true)
{
    // Datagrams from dual-stack sockets name IPv4 senders in their mapped IPv6 form.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok)
        QHostAddress::setAddress(v4);
}

CIpAddress::CIpAddress(QHostAddress::SpecialAddress address)
    : CIpAddress(QHostAddress(address))
{ }

CIpAddress::CIpAddress(const QString &text)
    : QHostAddress(quint32(0))
{
    setAddress(text);
}

CIpAddress::CIpAddress(const QString &address, const QString &mask)
    : QHostAddress(quint32(0))
{
    setAddress(address);
    // Must follow setAddress, which stores a prefix of its own; the mask thus overrides one
    // written in the address text.
    m_prefixLength = prefixLengthFromMask(mask);
    m_valid = !address.isEmpty();
}

void CIpAddress::setAddress(quint32 address)
{
    QHostAddress::setAddress(address);
    m_prefixLength = 0;
    m_valid = true;
}

void CIpAddress::setAddress(quint32 address, quint8 prefixLength)
{
    QHostAddress::setAddress(address);
    m_prefixLength = prefixLength;
    m_valid = true;
}

void CIpAddress::setAddress(const QString &text)
{
    // Empty text changes nothing: address, prefix and valid flag keep their values.
    if (text.isEmpty())
        return;
    QString addressText = text;
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QByteArray digits = text.mid(slash + 1).toLatin1();
        m_prefixLength = quint8(std::atoi(digits.constData()));
        addressText = text.left(slash);
    } else {
        m_prefixLength = 0;
    }
    quint32 value = 0;
    if (parseIpv4(addressText, &value))
        QHostAddress::setAddress(value);
    m_valid = true;
}

quint8 CIpAddress::setMask(const QString &mask)
{
    m_prefixLength = prefixLengthFromMask(mask);
    return m_prefixLength;
}

void CIpAddress::setPrefixLength(quint8 prefixLength)
{
    m_prefixLength = prefixLength;
    m_valid = true;
}

quint8 CIpAddress::prefixLength() const
{
    return m_prefixLength != 0 ? m_prefixLength : naturalPrefixLength(ip4Addr());
}

quint32 CIpAddress::netmask() const
{
    return maskOfLength(prefixLength());
}

QString CIpAddress::toString(bool withPrefix) const
{
    if (!m_valid)
        return QString();
    QString text = QHostAddress::toString();
    if (!text.isEmpty() && withPrefix)
        text += QLatin1Char('/') + QString::number(prefixLength());
    return text;
}

CIpAddress CIpAddress::network() const
{
    return CIpAddress(ip4Addr() & netmask(), 0);
}

CIpAddress CIpAddress::firstHost() const
{
    return CIpAddress((ip4Addr() & netmask()) + 1, m_prefixLength);
}

CIpAddress CIpAddress::lastHost() const
{
    const quint32 mask = netmask();
    return CIpAddress(((ip4Addr() & mask) | ~mask) - 1, prefixLength());
}

CIpAddress CIpAddress::broadcastAddress() const
{
    const quint32 mask = netmask();
    return CIpAddress((ip4Addr() & mask) | ~mask, prefixLength());
}

CIpAddress CIpAddress::nextHost() const
{
    if (lastHost() == *this)
        return firstHost();
    return CIpAddress(ip4Addr() + 1, prefixLength());
}

int CIpAddress::check(bool strictHost) const
{
    // The prefix is judged first, so 2 is returned even if the address is unacceptable too. A
    // stored 0 passes, as the natural prefix then applies.
    if (m_prefixLength != 0) {
        if (strictHost ? (m_prefixLength < 4 || m_prefixLength > 30) : m_prefixLength > 32)
            return 2;
    }
    const quint32 value = ip4Addr();
    if (strictHost) {
        const quint32 first = value >> 24;
        const quint32 last = value & 0xFF;
        if (first < 1 || first > 223 || first == 127 || last == 0 || last == 255)
            return 1;
    }
    if (value == 0 || value == 0xFFFFFFFFu)
        return 1;
    return 0;
}

bool CIpAddress::equals(const CIpAddress &other, bool ignorePrefix) const
{
    if (ip4Addr() != other.ip4Addr())
        return false;
    return ignorePrefix || m_prefixLength == other.m_prefixLength;
}

quint8 CIpAddress::naturalPrefixLength(quint32 address)
{
    const quint32 first = address >> 24;
    if (first >= 1 && first <= 127)
        return 8;
    if (first >= 128 && first <= 191)
        return 16;
    if (first >= 192 && first <= 223)
        return 24;
    return 32;
}

quint8 CIpAddress::prefixLengthFromMask(const QString &mask)
{
    if (mask.isEmpty())
        return 0;
    quint32 bits = 0;
    if (!parseIpv4(mask, &bits))
        bits = 0;
    quint8 ones = 0;
    for (int i = 0; i < 32; ++i) {
        const bool one = (bits >> i) & 1u;
        if (one)
            ++ones;
        else if (ones > 0)
            return 0;
    }
    return ones;
}

const CIpAddress &CIpAddress::nullAddress()
{
    static const CIpAddress null;
    return null;
}
