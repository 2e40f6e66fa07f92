/*
 * Stores the address without opening a socket, so bind() has to come before any traffic; the
 * destructor closes what bind() opened.
 */
#include "tftpudplink.h"

#include "tftpudplink_p.h"

CTftpUdpLink::CTftpUdpLink(const QHostAddress &address, const QString &name, QObject *parent)
    : CTftpLink(parent)
    , d(std::make_unique<CTftpUdpLinkPrivate>())
{
    setObjectName(name);
    d->address = address;
}

CTftpUdpLink::~CTftpUdpLink()
{
    closeSocket();
}

quint16 CTftpUdpLink::localPort() const
{
    return d->port;
}

int CTftpUdpLink::errorNumber() const
{
    return d->errorNumber;
}
