#ifndef TFTPCLIENT_H
#define TFTPCLIENT_H

#include "object.h"

#include <QByteArray>
#include <QHostAddress>

#include <memory>

class CTftpClientPrivate;

/// The host end of one TFTP transfer relayed for a device behind the USB link: it sends the
/// device's read request, acknowledgements and errors to the TFTP server from a port of its
/// own on the relay's in-process path (CRelayChannelLink), and turns the server's OACK, DATA
/// and ERROR packets into Ethernet frames addressed to the device (the reference frame, the
/// device's read request, gives the addresses and ports).
class CTftpClient : public CObject
{
    Q_OBJECT

public:
    explicit CTftpClient(
        const QHostAddress &server, QObject *parent = nullptr, const char *name = nullptr);
    ~CTftpClient() override;

    /// The server's request port, 69 unless told otherwise (tests); before start().
    void setServerPort(quint16 port);
    /// The address the client has on the relay path: the device's own, as its frames name it;
    /// before start().
    void setLocalAddress(const QHostAddress &address);
    /// Binds a free port on the relay path; false when that fails.
    bool start();
    /// The device's read request frame: kept as the reference frame, its UDP payload sent to
    /// the server's request port.
    void forwardRequest(const QByteArray &frame);
    /// An acknowledgement (or an ERROR) of the device, to the server's transfer port (0: the
    /// port its first DATA came from, when it sent no OACK).
    void forwardAck(const QByteArray &ack, quint16 port);
    quint16 localPort() const;
    /// The port the server's last OACK or DATA came from, 0 before any.
    quint16 lastServerPort() const;
    /// The UDP port the device sent its read request from.
    quint16 devicePort() const;

Q_SIGNALS:
    void optAckComposed(const QByteArray &frame, quint16 port);
    void dataBlock(const QByteArray &frame);
    void lastBlock(const QByteArray &frame);
    /// The server ended the transfer with ERROR: the frame carries it to the device.
    void errorComposed(const QByteArray &frame);

private:
    void handleDatagram(const QByteArray &packet, const QHostAddress &from, quint16 fromPort);
    QByteArray frameFor(const QByteArray &payload) const;

    Q_DISABLE_COPY(CTftpClient)
    std::unique_ptr<CTftpClientPrivate> const d;
};

#endif // TFTPCLIENT_H
