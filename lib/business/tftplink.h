#ifndef TFTPLINK_H
#define TFTPLINK_H

#include "object.h"

#include <QByteArray>
#include <QHostAddress>

/// The datagram endpoint a TFTP transfer talks through. The transfer logic only sees this
/// interface, so that it can be driven without a network.
class CTftpLink : public CObject
{
    Q_OBJECT

public:
    explicit CTftpLink(QObject *parent = nullptr);
    ~CTftpLink() override;

    /// Binds the endpoint; port 0 takes a free port.
    virtual bool bind(quint16 port) = 0;
    virtual quint16 localPort() const = 0;
    virtual qint64 send(const QByteArray &packet, const QHostAddress &to, quint16 port) = 0;

Q_SIGNALS:
    void datagramReceived(const QByteArray &packet, const QHostAddress &from, quint16 fromPort);

private:
    Q_DISABLE_COPY(CTftpLink)
};

#endif // TFTPLINK_H
