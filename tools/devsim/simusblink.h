#ifndef SIMUSBLINK_H
#define SIMUSBLINK_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CSimUsbLinkPrivate;

/// The device's end of the USB modem link: a SOCK_SEQPACKET Unix socket listening at a path,
/// one packet one Ethernet frame. One host at a time is connected; a new connection replaces
/// the old one.
class CSimUsbLink : public QObject
{
    Q_OBJECT

public:
    explicit CSimUsbLink(const QString &path, QObject *parent = nullptr);
    ~CSimUsbLink() override;

    /// Creates the listening socket (replacing a stale one at the path); false with *error.
    bool listen(QString *error);
    /// Writes every frame, both ways, to a pcap file (link type Ethernet); false with *error.
    bool setCaptureFile(const QString &fileName, QString *error);
    bool isConnected() const;
    bool send(const QByteArray &frame);
    /// Drops the host's connection (the fault of a pulled cable); listening goes on.
    void closeConnection();

Q_SIGNALS:
    void connected();
    void disconnected();
    void frameReceived(const QByteArray &frame);

private:
    void acceptPending();
    void readPending();
    void capture(const QByteArray &frame);

    Q_DISABLE_COPY(CSimUsbLink)
    std::unique_ptr<CSimUsbLinkPrivate> const d;
};

#endif // SIMUSBLINK_H
