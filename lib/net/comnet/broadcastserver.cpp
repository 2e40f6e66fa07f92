/*
 * Sets up a UDP server on a given port with broadcasting switched on.
 */
#include "broadcastserver.h"

CBroadcastServer::CBroadcastServer(quint16 port, QObject *parent, const char *name)
    : CUdpServer(port, parent, name)
{
    setBroadcastServer(true);
}

CBroadcastServer::~CBroadcastServer() = default;
