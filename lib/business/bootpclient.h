#ifndef BOOTPCLIENT_H
#define BOOTPCLIENT_H

#include "bootpdatagram.h"
#include "ipinterface.h"
#include "object.h"
#include "udpserver.h"

#include <QString>

#include <memory>

class CBootpClientPrivate;

/// Sends BOOTP requests on behalf of a device (the USB relay does) and hands back every
/// well-formed datagram that arrives on port 68: over UDP on the host's interfaces, or on the
/// relay's in-process path to the host's BOOTP server (setRelayPath()).
class CBootpClient : public CObject
{
    Q_OBJECT

public:
    enum Error { NoError = 0, OpenFailed = 1 };
    Q_ENUM(Error)

    explicit CBootpClient(QObject *parent = nullptr, const char *name = nullptr);
    ~CBootpClient() override;

    /// Ports other than 68/67, for tests; before start().
    void setPorts(quint16 clientPort, quint16 serverPort);
    /// Only the interface with this first address gets a socket (the USB relay keeps to
    /// 127.0.0.1); before start().
    void setInterfaceAddress(const QHostAddress &address);
    /// Talk to the host's own BOOTP server over the relay path (CRelayChannelLink) instead of
    /// UDP: nothing outside the process can answer or hear it. Before start().
    void setRelayPath(bool relayPath);

    void start();
    void stop();
    bool isRunning() const;
    bool hasError() const;
    /// Broadcasts request to the server port.
    void send(const CBootpDatagram &request);

Q_SIGNALS:
    void started();
    void stopped();
    void replyReceived(const QByteArray &bytes, const CIpInterface &intf);
    void error(CBootpClient::Error error, const QString &details);

public Q_SLOTS:
    void handleDatagram(const CIpInterface &intf, const QByteArray &bytes);
    void handleError(const CIpInterface &intf, CUdpServer::Error error);

private:
    Q_DISABLE_COPY(CBootpClient)
    std::unique_ptr<CBootpClientPrivate> const d;
};

#endif // BOOTPCLIENT_H
