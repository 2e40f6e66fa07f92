#ifndef UDPSERVER_H
#define UDPSERVER_H

#include "udpbaseserver.h"
#include "udpsocket.h"

#include <memory>

class CUdpServerPrivate;

/// One CUdpSocket per host interface, all on the same port, following the interface monitor.
///
///     CUdpServer server(6000);
///     connect(&server, qOverload<const CIpInterface &, const CIpAddress &, quint16,
///                                const QByteArray &>(&CUdpServer::readyRead), ...);
///     server.open();            // binds every interface now, then opened()
///     if (server.lastError() != CUdpServer::NoError) ...   // e.g. AlreadyBound
///     server.writeBlock(data, len, to, port, iface);        // out of iface only
///     server.writeBlock(data, len, to, port);               // out of every interface
///
/// States: 0 closed, 1 opening (while open() binds the existing interfaces), 2 open. Each
/// socket is tied to its interface and reports the interface's first address; interfaces
/// that appear later get a socket, ones that go or change address lose theirs
/// (interfaceAdded / interfaceRemoved). Interfaces whose first address is 0.0.0.0, and the
/// loopback interface unless open(true), get none. open(true) also sets receiveOwn.
/// Datagrams whose sender is the receiving socket's own address are dropped unless
/// receiveOwn. Every signal but the read signals is emitted before the call that caused it
/// returns; the server may be deleted from a slot with safeDelete().
class CUdpServer : public CUdpBaseServer
{
    Q_OBJECT

public:
    enum Error { NoError = 0, AlreadyBound = 1, Inaccessible = 2, SocketRead = 3, Unknown = 4 };
    Q_ENUM(Error)

    explicit CUdpServer(quint16 port, QObject *parent = nullptr, const char *name = nullptr);
    ~CUdpServer() override;

    void setPort(quint16 port) override;
    quint16 port(const CIpInterface &iface) const override;
    quint16 port() const override;
    /// Only the interface whose first address equals this gets a socket (null: all).
    void setInterfaceAddress(const QHostAddress &address) override;
    QHostAddress groupAddress() const override;
    void setReceiveOwn(bool receiveOwn) override;
    bool receiveOwn() const override;
    uint socketCount() const override;
    const CIpHostConfig &hostConfig() const override;
    void setAddressReusable(bool reusable) override;
    int state() const override;
    void open(bool includeLoopback = false) override;
    bool isOpen() const override;
    void close() override;
    int writeBlock(const char *data, uint len, const QHostAddress &to, quint16 port,
        const CIpInterface &iface) override;
    int writeBlock(const char *data, uint len, const QHostAddress &to, quint16 port) override;

    Error lastError() const;
    static QString errorText(CUdpServer::Error code);

Q_SIGNALS:
    void interfaceAdded(const CIpInterface &iface);
    void interfaceRemoved(const CIpInterface &iface);
    void opened();
    void readyRead(const CIpInterface &iface, const QByteArray &data);
    void readyRead(const CIpInterface &iface, const CIpAddress &sender, quint16 senderPort,
        const QByteArray &data);
    void error(const CIpInterface &iface, CUdpServer::Error code);
    void closed();

protected:
    void setBroadcastServer(bool broadcast);
    void setGroupAddress(const QHostAddress &group);
    /// The port every new socket binds (port() is the first socket's).
    quint16 configuredPort() const;

private:
    void slotSocketError(const QHostAddress &addr, quint16 port, CUdpSocket::Error code);
    void slotSocketReadyRead(const QHostAddress &addr, const QByteArray &data);
    bool slotInterfaceAdded(const CIpInterface &iface);
    void slotInterfaceRemoved(const CIpInterface &iface);
    void slotInterfaceChanged(const CIpInterface &oldIf, const CIpInterface &newIf);

    friend class CUdpServerPrivate;
    Q_DISABLE_COPY(CUdpServer)
    std::unique_ptr<CUdpServerPrivate> const d;
};

#endif // UDPSERVER_H
