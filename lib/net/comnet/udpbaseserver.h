/*
 * Declares the calls for configuring, opening, sending on and closing a UDP server without knowing
 * its concrete type. Settings are given first, open() then makes the sockets, and close() ends the
 * cycle. The class holds no data, so settings and sockets live in the implementing class.
 */
#ifndef UDPBASESERVER_H
#define UDPBASESERVER_H

#include "iphostconfig.h"
#include "ipinterface.h"

#include "object.h"

#include <QHostAddress>

/// The interface of every UDP server: one socket per host interface on one port.
/// CUdpServer implements it; see there.
class CUdpBaseServer : public CObject
{
    Q_OBJECT

public:
    explicit CUdpBaseServer(QObject *parent = nullptr);
    ~CUdpBaseServer() override;

    virtual void setPort(quint16 port) = 0;
    virtual quint16 port(const CIpInterface &iface) const = 0;
    virtual quint16 port() const = 0;
    virtual void setInterfaceAddress(const QHostAddress &address) = 0;
    virtual QHostAddress groupAddress() const = 0;
    virtual void setReceiveOwn(bool receiveOwn) = 0;
    virtual bool receiveOwn() const = 0;
    virtual uint socketCount() const = 0;
    virtual const CIpHostConfig &hostConfig() const = 0;
    virtual void setAddressReusable(bool reusable) = 0;
    virtual int state() const = 0;
    virtual void open(bool includeLoopback = false) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // The caller names the interface to send from; the overload below leaves that choice to the
    // server.
    virtual int writeBlock(
        const char *data, uint len, const QHostAddress &to, quint16 port, const CIpInterface &iface)
        = 0;
    virtual int writeBlock(const char *data, uint len, const QHostAddress &to, quint16 port) = 0;

private:
    Q_DISABLE_COPY(CUdpBaseServer)
};

#endif // UDPBASESERVER_H
