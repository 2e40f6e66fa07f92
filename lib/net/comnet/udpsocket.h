#ifndef UDPSOCKET_H
#define UDPSOCKET_H

#include "object.h"

#include <QByteArray>
#include <QHostAddress>

#include <memory>

class CUdpSocketPrivate;

/// One non-blocking UDP socket for one host interface, driven by the event loop.
///
/// address() is the interface address given at construction. On Linux a socket bound to a
/// unicast address hears neither broadcasts nor multicast, so the socket binds the wildcard
/// address and ties itself to the interface that holds its address (SO_BINDTODEVICE);
/// datagrams it sends leave with that address as their source. An address that no
/// interface holds is bound as it is; 0.0.0.0 binds the wildcard on every interface.
///
///     CUdpSocket s(QHostAddress("10.0.0.1"));
///     s.setBroadcast(true);
///     connect(&s, qOverload<const QHostAddress &, const QByteArray &>(&CUdpSocket::readyRead),
///             ...);   // the sender is in peerAddress()/peerPort() during the signal
///     CUdpSocket::Error e;
///     if (!s.bind(67, &e)) ...
///
/// Options (broadcast, reuse, interface) are set before bind(); a closed socket is not
/// bound again, its owner deletes it.
///
/// A port below 1024 that the system refuses (EACCES) on an interface is asked of the
/// socket helper (CSocketHelper); its socket is used alone, without SO_REUSEADDR. When the
/// helper cannot help, bind() fails with Inaccessible as before.
class CUdpSocket : public CObject
{
    Q_OBJECT

public:
    enum Error { NoError = 0, AlreadyBound = 1, Inaccessible = 2, SocketRead = 3, Unknown = 4 };
    Q_ENUM(Error)

    explicit CUdpSocket(
        const QHostAddress &local, QObject *parent = nullptr, const char *name = nullptr);
    ~CUdpSocket() override;

    /// The interface to tie the socket to; without it the interface holding address() is used.
    void setInterfaceIndex(int index);
    int interfaceIndex() const;

    bool bind(quint16 port, CUdpSocket::Error *error = nullptr);
    void close();
    bool isBound() const;

    QHostAddress address() const;
    quint16 port() const;
    QHostAddress peerAddress() const;
    quint16 peerPort() const;
    int socketDescriptor() const;

    /// 0 when len is 0, else the bytes sent or -1.
    long writeBlock(const char *data, uint len, const QHostAddress &to, quint16 port);

    void setBroadcast(bool enable);
    void setAddressReusable(bool enable);
    /// Sends multicast out of this socket's interface and joins group on it.
    void joinMulticastGroup(const QHostAddress &group);
    /// errno of the last failing socket call (option, bind, send or read), 0 if none.
    int deviceError() const;

public Q_SLOTS:
    void sn_read();
    void sn_read(int socket);

Q_SIGNALS:
    void binded();
    void binded(const QHostAddress &address);
    void readyRead(const QHostAddress &local, const QByteArray &data);
    void error(CUdpSocket::Error code);
    void error(const QHostAddress &address, quint16 port, CUdpSocket::Error code);
    void closed();
    void closed(const QHostAddress &address);

private:
    /// Asks the socket helper for a privileged port the system refused us.
    bool bindThroughHelper(quint16 port);

    Q_DISABLE_COPY(CUdpSocket)
    std::unique_ptr<CUdpSocketPrivate> const d;
};

#endif // UDPSOCKET_H
