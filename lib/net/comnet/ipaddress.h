#ifndef IPADDRESS_H
#define IPADDRESS_H

#include <QHostAddress>
#include <QMetaType>
#include <QString>

/// An IPv4 address with an optional prefix length.
///
/// A stored prefix length of 0 means "none given"; every calculation then uses the natural
/// prefix of the address class (8, 16, 24 or 32). An object becomes valid as soon as any
/// constructor or setter but the default constructor gives it a value.
///
///     CIpAddress a("192.168.1.10/24");
///     a.toString(true);   // "192.168.1.10/24"
///     a.toString();       // QHostAddress's dotted form: "192.168.1.10"
///     a.nextHost();       // 192.168.1.11/24, cycling through the host addresses only
class CIpAddress : public QHostAddress
{
public:
    CIpAddress();
    CIpAddress(quint32 address);
    CIpAddress(quint32 address, quint8 prefixLength);
    CIpAddress(const QHostAddress &address);
    CIpAddress(QHostAddress::SpecialAddress address);
    CIpAddress(const QString &text);
    CIpAddress(const QString &address, const QString &mask);

    void setAddress(quint32 address);
    void setAddress(quint32 address, quint8 prefixLength);
    void setAddress(const QString &text);
    /// Returns the prefix length derived from mask (0 for an empty or non-contiguous mask).
    quint8 setMask(const QString &mask);
    void setPrefixLength(quint8 prefixLength);

    bool isValid() const { return m_valid; }
    quint32 ip4Addr() const { return toIPv4Address(); }
    /// The stored prefix if not 0, else the natural prefix of the address class.
    quint8 prefixLength() const;
    quint8 storedPrefixLength() const { return m_prefixLength; }
    quint32 netmask() const;

    using QHostAddress::toString;
    /// Empty text for an invalid address; withPrefix appends "/" and the effective prefix.
    QString toString(bool withPrefix) const;

    CIpAddress network() const;
    CIpAddress firstHost() const;
    CIpAddress lastHost() const;
    CIpAddress broadcastAddress() const;
    CIpAddress nextHost() const;

    /// 0 acceptable, 1 the address is not, 2 the stored prefix length is not.
    int check(bool strictHost) const;
    bool equals(const CIpAddress &other, bool ignorePrefix) const;

    using QHostAddress::operator==;
    using QHostAddress::operator!=;
    bool operator==(const CIpAddress &other) const { return equals(other, false); }
    bool operator!=(const CIpAddress &other) const { return !equals(other, false); }

    static quint8 naturalPrefixLength(quint32 address);
    static quint8 prefixLengthFromMask(const QString &mask);
    /// The shared default address that out-of-range element accesses return.
    static const CIpAddress &nullAddress();

private:
    quint8 m_prefixLength = 0;
    bool m_valid = false;
};

Q_DECLARE_METATYPE(CIpAddress)

#endif // IPADDRESS_H
