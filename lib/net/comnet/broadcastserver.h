#ifndef BROADCASTSERVER_H
#define BROADCASTSERVER_H

#include "udpserver.h"

/// A CUdpServer whose sockets may send broadcasts. writeBlock() without an interface sends
/// out of one interface only: the first socket that is neither 127.0.0.1 nor 0.0.0.0, or,
/// after open(true) with the loopback socket as the only one, to 127.0.0.1.
///
///     CBroadcastServer bootp(67);
///     bootp.open();
///     bootp.writeBlock(reply.constData(), reply.size(), QHostAddress::Broadcast, 68, iface);
class CBroadcastServer : public CUdpServer
{
    Q_OBJECT

public:
    explicit CBroadcastServer(quint16 port, QObject *parent = nullptr, const char *name = nullptr);
    ~CBroadcastServer() override;

private:
    Q_DISABLE_COPY(CBroadcastServer)
};

#endif // BROADCASTSERVER_H
