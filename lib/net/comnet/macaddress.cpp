/*
 * Copies a hardware address from raw bytes and prints it as uppercase hex pairs.
 */
#include "macaddress.h"

#include <cstring>

CMacAddress::CMacAddress(const uchar *bytes)
{
    setBytes(bytes);
}

void CMacAddress::setBytes(const uchar *bytes)
{
    std::memcpy(m_bytes.data(), bytes, m_bytes.size());
    // Any six bytes count as valid, zeros included.
    m_valid = true;
}

QString CMacAddress::toString() const
{
    return QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", m_bytes[0], m_bytes[1], m_bytes[2],
        m_bytes[3], m_bytes[4], m_bytes[5]);
}
