#ifndef TFTPUDPLINK_H
#define TFTPUDPLINK_H

#include "tftplink.h"

#include <memory>

class CTftpUdpLinkPrivate;

/// A TFTP endpoint on a UDP socket bound to one host address (never the wildcard) and tied
/// to the interface holding it, so that it only hears datagrams sent to that address on
/// that interface. The port is exclusive: no other socket can share it.
class CTftpUdpLink : public CTftpLink
{
    Q_OBJECT

public:
    CTftpUdpLink(const QHostAddress &address, const QString &name, QObject *parent = nullptr);
    ~CTftpUdpLink() override;

    bool bind(quint16 port) override;
    quint16 localPort() const override;
    qint64 send(const QByteArray &packet, const QHostAddress &to, quint16 port) override;
    /// errno of the failed bind, 0 if none.
    int errorNumber() const;

private:
    void readPending();
    void closeSocket();

    Q_DISABLE_COPY(CTftpUdpLink)
    std::unique_ptr<CTftpUdpLinkPrivate> const d;
};

#endif // TFTPUDPLINK_H
