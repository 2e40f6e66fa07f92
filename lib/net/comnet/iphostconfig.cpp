/*
 * Stores the host name and the ordered interface list of one snapshot and offers access by
 * position, by cursor and by search. The contents sit in a QSharedData object, while the cursor of
 * first() and next() belongs to each CIpHostConfig. Returned pointers and references lead into the
 * list, so they must not be kept across a change to it.
 */
#include "iphostconfig.h"

class CIpHostConfigPrivate : public QSharedData
{
public:
    QString hostName;
    QList<CIpInterface> interfaces;
};

CIpHostConfig::CIpHostConfig()
    : d(new CIpHostConfigPrivate)
{ }

CIpHostConfig::CIpHostConfig(const CIpHostConfig &other) = default;
CIpHostConfig &CIpHostConfig::operator=(const CIpHostConfig &other) = default;
CIpHostConfig::~CIpHostConfig() = default;

QString CIpHostConfig::hostName() const
{
    return d->hostName;
}

void CIpHostConfig::setHostName(const QString &name)
{
    d->hostName = name;
}

int CIpHostConfig::interfaceCount() const
{
    return d->interfaces.count();
}

const QList<CIpInterface> &CIpHostConfig::interfaces() const
{
    return d->interfaces;
}

const CIpInterface &CIpHostConfig::interfaceAt(int i) const
{
    if (i < 0 || i >= d->interfaces.count())
        return CIpInterface::nullInterface();
    return d->interfaces.at(i);
}

CIpInterface *CIpHostConfig::modifiableInterface(int i)
{
    if (i < 0 || i >= d->interfaces.count())
        return nullptr;
    return &d->interfaces[i];
}

void CIpHostConfig::append(const CIpInterface &iface)
{
    d->interfaces.append(iface);
}

const CIpInterface *CIpHostConfig::first() const
{
    // The cursor moves even on a const object, so two nested loops over the same object would
    // disturb each other.
    m_position = 0;
    return m_position < d->interfaces.count() ? &d->interfaces.at(m_position) : nullptr;
}

const CIpInterface *CIpHostConfig::next() const
{
    // Stops at the count, so further calls after the end keep returning null.
    if (m_position < d->interfaces.count())
        ++m_position;
    return m_position < d->interfaces.count() ? &d->interfaces.at(m_position) : nullptr;
}

const CIpInterface *CIpHostConfig::findByIndex(int index) const
{
    for (const CIpInterface &iface : d->interfaces) {
        if (iface.index() == index)
            return &iface;
    }
    return nullptr;
}

const CIpInterface *CIpHostConfig::findByAddress(const QHostAddress &address) const
{
    const quint32 value = CIpAddress(address).ip4Addr();
    if (value == 0)
        return d->interfaces.isEmpty() ? nullptr : &d->interfaces.first();
    for (const CIpInterface &iface : d->interfaces) {
        for (const CIpAddress &a : iface.addresses()) {
            if (a.isValid() && a.ip4Addr() == value)
                return &iface;
        }
    }
    return nullptr;
}
