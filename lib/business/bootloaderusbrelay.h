#ifndef BOOTLOADERUSBRELAY_H
#define BOOTLOADERUSBRELAY_H

#include "ipinterface.h"
#include "object.h"

#include <QByteArray>

#include <memory>

class CBootLoaderUsbRelayPrivate;
class CUsbController;
class CUsbLinkSettings;

/// Makes a device whose bootloader sits behind the USB modem link look like a network device
/// to the bootloader client: it answers the device's ARP requests for 10.0.0.1 itself, hands its
/// BOOTP requests to the host's BOOTP server and frames the replies back, and relays its TFTP read
/// request and acknowledgements to the TFTP server, framing the server's OACK and DATA back.
/// Its path to those servers is in-process (CRelayChannelLink): no other program, and no
/// other local user, can send on it. To the device the host is 10.0.0.1 with the Ethernet
/// address hostMac().
///
/// A link that cannot be opened is tried again every retryIntervalMs, without end; a link
/// that goes away likewise. trafficTimeoutMs without a frame from the device ends the relayed
/// transfer, so that the device's next read request starts a new one.
class CBootLoaderUsbRelay : public CObject
{
    Q_OBJECT

public:
    CBootLoaderUsbRelay(int retryIntervalMs, int trafficTimeoutMs, const CUsbLinkSettings &link,
        QObject *parent = nullptr);
    ~CBootLoaderUsbRelay() override;

    /// BOOTP client and server ports and the TFTP server port, 68, 67 and 69 unless told
    /// otherwise (tests); before connectUsb().
    void setPorts(quint16 bootpClientPort, quint16 bootpServerPort, quint16 tftpPort);
    /// Asks the link to connect, and keeps asking while it fails.
    void connectUsb();
    bool isRelayingTransfer() const;
    CUsbController *usbController() const;
    int retryInterval() const;
    int trafficTimeout() const;

    /// A locally administered unicast address (bit 1 of the first byte set, bit 0 clear).
    static QByteArray hostMac();
    static quint32 hostAddress(); // 10.0.0.1
    static quint16 deviceTftpPort(); // 8192
    /// The relay's path to the host's servers is named by an interface record whose address
    /// is 127.0.0.1 (CRelayChannelLink::relayInterface()): a device heard there is attached
    /// by USB.
    static bool isRelayedInterface(const CIpInterface &intf);

Q_SIGNALS:
    /// A relayed transfer began (a read request was sent to the server) or ended (link loss,
    /// idle traffic).
    void transferRelayStarted();
    void transferRelayEnded();

private Q_SLOTS:
    void tftp_sendOptAck(const QByteArray &frame, quint16 port);
    void tftp_sendData(const QByteArray &frame);
    void tftp_lastData(const QByteArray &frame);
    void tftp_sendError(const QByteArray &frame);
    void retryConnect();
    void traficTimeOut();
    void usbCtrl_ReadyRead();
    void usbCtrl_Connected();
    void usbCtrl_Disconnected();
    void bootpClient_handleReply(const QByteArray &bytes, const CIpInterface &intf);

private:
    void answerArp(const QByteArray &frame);
    void relayBootpRequest(const QByteArray &payload);
    void startTransfer(const QByteArray &frame);
    void relayAck(const QByteArray &frame);
    void writeFrame(const QByteArray &frame);
    void endTransfer(const char *why);

    Q_DISABLE_COPY(CBootLoaderUsbRelay)
    std::unique_ptr<CBootLoaderUsbRelayPrivate> const d;
};

#endif // BOOTLOADERUSBRELAY_H
