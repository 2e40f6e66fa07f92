#ifndef BOOTPLINK_H
#define BOOTPLINK_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class CBootpLinkPrivate;

/// The bootloaders' BOOTP port: one socket on 0.0.0.0:68 tied to the interface, shared by
/// every device. Requests are broadcast to 255.255.255.255:67; every datagram that arrives is
/// handed to all bootloaders, which pick theirs by transaction id and hardware address.
class CBootpLink : public QObject
{
    Q_OBJECT

public:
    explicit CBootpLink(const QString &interfaceName, QObject *parent = nullptr);
    ~CBootpLink() override;

    /// Opens the socket on first use; false with *error set.
    bool open(QString *error);
    bool send(const QByteArray &datagram);

Q_SIGNALS:
    void datagramReceived(const QByteArray &datagram);

private:
    void readPending();

    Q_DISABLE_COPY(CBootpLink)
    std::unique_ptr<CBootpLinkPrivate> const d;
};

#endif // BOOTPLINK_H
