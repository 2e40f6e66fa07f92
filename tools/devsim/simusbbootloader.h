#ifndef SIMUSBBOOTLOADER_H
#define SIMUSBBOOTLOADER_H

#include <QByteArray>
#include <QObject>

#include <memory>

class CEventLog;
class CSimDevice;
class CSimOptions;
class CSimUsbLink;
class CSimUsbBootLoaderPrivate;

/// The bootloader of a device attached by USB: it speaks raw Ethernet frames over the USB
/// link. While asking it sends a 342-byte BOOTP request frame at every interval; the reply
/// gives its address and the server's; it asks for the server's Ethernet address by ARP,
/// reads the file by TFTP from UDP port 8192 (acknowledgements in 60-byte frames), checks the
/// image, and has the device flash it and start. Every frame it receives has its IPv4 and UDP
/// checksums checked; a bad frame is logged and dropped.
class CSimUsbBootLoader : public QObject
{
    Q_OBJECT

public:
    CSimUsbBootLoader(const CSimOptions &options, CSimDevice *device, CSimUsbLink *link,
        CEventLog *log, QObject *parent = nullptr);
    ~CSimUsbBootLoader() override;

    void start(quint8 flags);
    void stop();

private:
    void sendRequest();
    void handleFrame(const QByteArray &frame);
    void handleBootpReply(const QByteArray &payload);
    void handleArp(const QByteArray &frame);
    void handleTftp(const QByteArray &frame, quint16 fromPort, const QByteArray &payload);
    void sendArpRequest();
    void sendReadRequest();
    void sendAck(quint16 block);
    void sendUdp(const QByteArray &mac, quint32 to, quint16 fromPort, quint16 toPort,
        const QByteArray &payload);
    void retransmit();
    void loaded();
    void loadFailed(const QString &reason);

    Q_DISABLE_COPY(CSimUsbBootLoader)
    std::unique_ptr<CSimUsbBootLoaderPrivate> const d;
};

#endif // SIMUSBBOOTLOADER_H
