#ifndef RELAYCHANNELLINK_H
#define RELAYCHANNELLINK_H

#include "ipinterface.h"
#include "tftplink.h"

#include <memory>

class CRelayChannelLinkPrivate;

/// The path between the USB relay and the host's BOOTP and TFTP servers: datagram endpoints
/// inside this process, so that nothing outside it (another local user on the loopback
/// interface, for one) can send on the path or hear what goes over it.
///
/// An endpoint binds an address and a port of the channel, like a UDP socket. A datagram
/// sent to an address and a port reaches every endpoint bound there; one sent to
/// 255.255.255.255 every endpoint on that port. Delivery is queued: the receiver hears it
/// from the event loop, never inside send(). Every endpoint lives on one thread.
///
/// The host side of the path is named by relayInterface(): an interface record whose first
/// address is 127.0.0.1 (the host's name on the path, which the relay shows the device as
/// 10.0.0.1). No socket on the real loopback interface takes part.
class CRelayChannelLink : public CTftpLink
{
    Q_OBJECT

public:
    CRelayChannelLink(const QHostAddress &address, const QString &name, QObject *parent = nullptr);
    ~CRelayChannelLink() override;

    /// Endpoints that share their address and port (the BOOTP servers of several clients
    /// do) all set this before bind(); an exclusive one refuses any other.
    void setAddressReusable(bool reusable);
    bool bind(quint16 port) override;
    quint16 localPort() const override;
    qint64 send(const QByteArray &packet, const QHostAddress &to, quint16 port) override;
    QHostAddress address() const;

    /// The host side of the relay path, as the BOOTP and TFTP servers and the bootloader
    /// client see it.
    static const CIpInterface &relayInterface();
    static bool isRelayInterface(const CIpInterface &intf);
    /// The host's address on the path: 127.0.0.1.
    static quint32 hostAddress();
    /// How many endpoints are bound now (tests see that none stay behind).
    static int boundCount();

private:
    void deliver(const QByteArray &packet, const QHostAddress &from, quint16 fromPort);

    Q_DISABLE_COPY(CRelayChannelLink)
    std::unique_ptr<CRelayChannelLinkPrivate> const d;
};

#endif // RELAYCHANNELLINK_H
