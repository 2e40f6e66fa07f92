#ifndef IPHOSTCONFIG_H
#define IPHOSTCONFIG_H

#include "ipinterface.h"

#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

class CIpHostConfigPrivate;

/// One snapshot of the host's IP configuration: the host name and the interfaces in the
/// order the configuration readers listed them. Copies share the interface list until one
/// of them changes; each copy has an iteration position of its own for first()/next().
///
///     for (const CIpInterface *i = config.first(); i; i = config.next()) ...
///     for (const CIpInterface &i : config.interfaces()) ...
class CIpHostConfig
{
public:
    CIpHostConfig();
    CIpHostConfig(const CIpHostConfig &other);
    CIpHostConfig &operator=(const CIpHostConfig &other);
    ~CIpHostConfig();

    QString hostName() const;
    void setHostName(const QString &name);

    int interfaceCount() const;
    const QList<CIpInterface> &interfaces() const;
    const CIpInterface &interfaceAt(int i) const;
    /// For the configuration readers: the interface at i to fill in, null when out of range.
    CIpInterface *modifiableInterface(int i);
    void append(const CIpInterface &iface);

    /// The current interface, null after the last one.
    const CIpInterface *first() const;
    const CIpInterface *next() const;

    /// The first interface with that index, or null.
    const CIpInterface *findByIndex(int index) const;
    /// 0.0.0.0 names the first interface; otherwise the first interface holding a valid
    /// address of that value (prefix ignored), or null.
    const CIpInterface *findByAddress(const QHostAddress &address) const;

private:
    QSharedDataPointer<CIpHostConfigPrivate> d;
    mutable int m_position = 0;
};

Q_DECLARE_METATYPE(CIpHostConfig)

#endif // IPHOSTCONFIG_H
