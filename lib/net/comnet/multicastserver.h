#ifndef MULTICASTSERVER_H
#define MULTICASTSERVER_H

#include "udpserver.h"

/// A CUdpServer whose sockets join one multicast group on their interface; the host hears
/// its own group datagrams, which are dropped unless receiveOwn.
///
///     CMulticastServer server(5000, QHostAddress("224.0.0.103"));
///     server.open();
///     server.writeBlock(data, len, 0, iface);   // to the group, port 0: the server's port
class CMulticastServer : public CUdpServer
{
    Q_OBJECT

public:
    CMulticastServer(quint16 port, const QHostAddress &group, QObject *parent = nullptr,
        const char *name = nullptr);
    ~CMulticastServer() override;

    using CUdpServer::writeBlock;
    /// To the group through operation writeBlock(data, len, group, port, iface).
    int writeBlock(const char *data, uint len, quint16 port, const CIpInterface &iface);

private:
    Q_DISABLE_COPY(CMulticastServer)
};

#endif // MULTICASTSERVER_H
