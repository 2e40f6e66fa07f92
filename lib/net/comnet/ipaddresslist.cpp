/*
 * Turns separated text into an ordered run of addresses and back, leaving the parsing and
 * formatting of each entry to CIpAddress.
 */
#include "ipaddresslist.h"

#include <QRegularExpression>
#include <QStringList>

CIpAddressList::CIpAddressList() = default;

CIpAddressList::CIpAddressList(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral(",| |;"));
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    for (const QString &piece : pieces)
        m_addresses.append(CIpAddress(piece));
}

const CIpAddress &CIpAddressList::at(int i) const
{
    if (i < 0 || i >= m_addresses.count())
        return CIpAddress::nullAddress();
    return m_addresses.at(i);
}

void CIpAddressList::append(const CIpAddress &address)
{
    m_addresses.append(address);
}

void CIpAddressList::prepend(const CIpAddress &address)
{
    m_addresses.prepend(address);
}

void CIpAddressList::clear()
{
    m_addresses.clear();
}

QString CIpAddressList::toString(const QString &separator, bool withPrefix) const
{
    QStringList texts;
    texts.reserve(m_addresses.count());
    // An invalid address adds an empty text, so its separator still appears and positions are
    // kept.
    for (const CIpAddress &address : m_addresses)
        texts.append(address.toString(withPrefix));
    return texts.join(separator);
}

QString CIpAddressList::toString() const
{
    return toString(QStringLiteral("; "), false);
}
