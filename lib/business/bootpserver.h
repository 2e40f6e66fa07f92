#ifndef BOOTPSERVER_H
#define BOOTPSERVER_H

#include "bootpdatagram.h"
#include "ipinterface.h"
#include "object.h"
#include "udpserver.h"

#include <QHostAddress>
#include <QString>

#include <memory>

class CBootpServerPrivate;

/// The host's small BOOTP server: hears the requests of the product family's bootloaders
/// on port 67 of every host interface and on the USB relay's path, and sends the replies the
/// bootloader client decides on.
///
/// The loopback interface is never listened on: any local user may send there. A device
/// behind the USB relay is heard on the relay's in-process path instead
/// (CRelayChannelLink), whose interface record has the address 127.0.0.1.
class CBootpServer : public CObject
{
    Q_OBJECT

public:
    enum Error { NoError = 0, OpenFailed = 1 };
    Q_ENUM(Error)

    static constexpr quint16 ServerPort = 67;
    static constexpr quint16 ClientPort = 68;

    explicit CBootpServer(QObject *parent = nullptr, const char *name = nullptr);
    ~CBootpServer() override;

    /// Ports other than 67/68, for tests; before start().
    void setPorts(quint16 serverPort, quint16 clientPort);
    /// Exclusive use of the port (no SO_REUSEADDR), so that another server holding it makes
    /// start() fail; the start-up port check wants that. Before start().
    void setExclusive(bool exclusive);
    /// Which paths start() listens on: every host interface (or the one setInterfaceAddress()
    /// names), the relay path, or both (the default). Before start().
    enum Path { InterfacePaths = 0x1, RelayPath = 0x2 };
    void setPaths(int paths);
    /// Only the host interface with this first address is listened on (null: every one).
    void setInterfaceAddress(const QHostAddress &address);

    void start();
    void stop();
    bool isRunning() const;
    bool hasError() const;

    void setFileName(const QString &fileName);
    QString fileName() const;

    /// Sends the reply for request to the device on intf, giving it yourAddress.
    bool reply(
        const CBootpDatagram &request, const CIpInterface &intf, const QHostAddress &yourAddress);

    /// The reply datagram for request (what reply() sends).
    static CBootpDatagram makeReply(const CBootpDatagram &request, const CIpInterface &intf,
        const QHostAddress &yourAddress, const QString &fileName, const QString &hostName);
    /// Where a reply to request goes: giaddr (port 67), ciaddr or the broadcast address
    /// (port 68).
    static void replyDestination(
        const CBootpDatagram &request, QHostAddress *address, quint16 *port);
    static QString errorText(int error);

Q_SIGNALS:
    void started();
    void stopped();
    void requestReceived(const CBootpDatagram &request, const CIpInterface &intf);
    void error(CBootpServer::Error error, const QString &details);

public Q_SLOTS:
    void handleDatagram(const CIpInterface &intf, const QByteArray &bytes);
    void handleError(const CIpInterface &intf, CUdpServer::Error error);

private:
    bool openRelayPath();

    Q_DISABLE_COPY(CBootpServer)
    std::unique_ptr<CBootpServerPrivate> const d;
};

#endif // BOOTPSERVER_H
