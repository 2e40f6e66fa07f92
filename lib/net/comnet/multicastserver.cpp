/*
 * Fixes a UDP server's group at construction and sends to that group through the base class.
 */
#include "multicastserver.h"

CMulticastServer::CMulticastServer(
    quint16 port, const QHostAddress &group, QObject *parent, const char *name)
    : CUdpServer(port, parent, name)
{
    setGroupAddress(group);
}

CMulticastServer::~CMulticastServer() = default;

int CMulticastServer::writeBlock(
    const char *data, uint len, quint16 port, const CIpInterface &iface)
{
    // Port 0 selects configuredPort(); another value is used as given.
    return CUdpServer::writeBlock(
        data, len, groupAddress(), port == 0 ? configuredPort() : port, iface);
}
