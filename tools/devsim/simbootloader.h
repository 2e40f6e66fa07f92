#ifndef SIMBOOTLOADER_H
#define SIMBOOTLOADER_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CBootpLink;
class CEventLog;
class CSimDevice;
class CSimOptions;
class CSimBootLoaderPrivate;

/// The bootloader of one device: while its device is in the bootloader it broadcasts a BOOTP
/// request at every interval (one transaction id per run, its hardware address in chaddr, its
/// board name in the file field, the product family's vendor option 43), takes the first reply
/// meant for it, puts the given address on the interface, loads the named file by TFTP from
/// the server, checks the image, and has the device flash it and start. A bad image or a
/// failed load leaves it asking again.
class CSimBootLoader : public QObject
{
    Q_OBJECT

public:
    CSimBootLoader(const CSimOptions &options, CSimDevice *device, CBootpLink *link, CEventLog *log,
        QObject *parent = nullptr);
    ~CSimBootLoader() override;

    void start(quint8 flags);
    void stop();

    /// The 300-byte request a bootloader with these values sends.
    static QByteArray buildRequest(quint32 xid, quint16 secs, const QByteArray &mac,
        const QString &board, const QString &deviceId, quint8 flags, const QString &build,
        const QString &bootLoaderVersion, quint16 seaVersion);

private:
    void sendRequest();
    void handleDatagram(const QByteArray &datagram);
    void loaded(const QByteArray &image);
    void loadFailed(const QString &reason);
    void releaseAddress();

    Q_DISABLE_COPY(CSimBootLoader)
    std::unique_ptr<CSimBootLoaderPrivate> const d;
};

#endif // SIMBOOTLOADER_H
