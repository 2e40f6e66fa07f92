/*
 * Converts a hardware address between raw bytes, text and the stored value, where text that does
 * not parse gives a default-constructed address.
 */
#include "macaddress.h"

#include <cstring>

CMacAddress::CMacAddress(const uchar *bytes)
{
    setBytes(bytes);
}

// Reads m_bytes.size() bytes, so the pointer must not be null.
void CMacAddress::setBytes(const uchar *bytes)
{
    std::memcpy(m_bytes.data(), bytes, m_bytes.size());
    m_valid = true;
}

CMacAddress CMacAddress::fromString(const QString &text)
{
    const QString t = text.trimmed();
    // Six pairs and five separators: 12 + 5 = 17. Pair i starts at 3 * i.
    if (t.size() != 17)
        return CMacAddress();
    const QChar separator = t.at(2);
    if (separator != QLatin1Char('-') && separator != QLatin1Char(':'))
        return CMacAddress();
    uchar bytes[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && t.at(3 * i - 1) != separator)
            return CMacAddress();
        bool ok = false;
        const uint value = t.mid(3 * i, 2).toUInt(&ok, 16);
        // toUInt() would also take a sign or a blank.
        if (!ok || !t.at(3 * i).isLetterOrNumber() || !t.at(3 * i + 1).isLetterOrNumber())
            return CMacAddress();
        bytes[i] = uchar(value);
    }
    return CMacAddress(bytes);
}

// The output uses hyphens and capitals even for text parsed with colons.
QString CMacAddress::toString() const
{
    return QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", m_bytes[0], m_bytes[1], m_bytes[2],
        m_bytes[3], m_bytes[4], m_bytes[5]);
}
