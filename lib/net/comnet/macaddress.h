#ifndef MACADDRESS_H
#define MACADDRESS_H

#include <QString>

#include <array>

/// A six-byte hardware address, printed as "00-1A-2B-3C-4D-5E".
class CMacAddress
{
public:
    CMacAddress() = default;
    /// Copies exactly six bytes.
    explicit CMacAddress(const uchar *bytes);

    void setBytes(const uchar *bytes);
    const uchar *bytes() const { return m_bytes.data(); }
    bool isValid() const { return m_valid; }
    QString toString() const;
    /// Six hexadecimal pairs separated by '-' or ':' ("00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e");
    /// anything else gives an invalid address.
    static CMacAddress fromString(const QString &text);

    /// Compares the bytes only.
    bool operator==(const CMacAddress &other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const CMacAddress &other) const { return !(*this == other); }

private:
    std::array<uchar, 6> m_bytes = {};
    bool m_valid = false;
};

#endif // MACADDRESS_H
