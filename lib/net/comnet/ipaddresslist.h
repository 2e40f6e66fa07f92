#ifndef IPADDRESSLIST_H
#define IPADDRESSLIST_H

#include "ipaddress.h"

#include <QList>
#include <QString>

/// An ordered list of addresses; copies share one array until one of them changes.
class CIpAddressList
{
public:
    CIpAddressList();
    /// Pieces separated by commas, blanks or semicolons, each parsed as a CIpAddress.
    explicit CIpAddressList(const QString &text);

    int count() const { return m_addresses.count(); }
    bool isEmpty() const { return m_addresses.isEmpty(); }
    /// The null address when i is out of range.
    const CIpAddress &at(int i) const;
    void append(const CIpAddress &address);
    void prepend(const CIpAddress &address);
    void clear();

    QString toString(const QString &separator, bool withPrefix) const;
    QString toString() const;

    QList<CIpAddress>::const_iterator begin() const { return m_addresses.cbegin(); }
    QList<CIpAddress>::const_iterator end() const { return m_addresses.cend(); }

private:
    QList<CIpAddress> m_addresses;
};

#endif // IPADDRESSLIST_H
