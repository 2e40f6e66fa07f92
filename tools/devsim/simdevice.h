#ifndef SIMDEVICE_H
#define SIMDEVICE_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CEventLog;
class CSimOptions;
class CSimRequest;
class CSimDevicePrivate;

/// One emulated device: identity, properties, files, credentials and its run state. It turns
/// request datagrams into reply datagrams and keeps the state of multi-datagram transfers per
/// requesting host port; it holds no socket, so the protocol logic runs without a network.
class CSimDevice : public QObject
{
    Q_OBJECT

public:
    enum State {
        Operational,
        Rebooting, // "system reboot": silent for a while
        EnteringBootLoader, // "software upgrade": silent until the bootloader runs
        BootLoader, // asking by BOOTP, loading by TFTP
        Flashing, // writing a good image
        Starting // the new software starts; silent
    };
    Q_ENUM(State)

    CSimDevice(const CSimOptions &options, int index, CEventLog *log, QObject *parent = nullptr);
    ~CSimDevice() override;

    int index() const;
    QString antId() const;
    /// Six bytes.
    QByteArray macAddress() const;
    QString macText() const;
    QString board() const;
    QString build() const;
    QString variant() const;
    State state() const;
    static QString stateName(State state);
    quint8 bootLoaderFlags() const;
    QString property(const QString &key) const;
    /// The INFO content: one "KEY:value" line per property, in the device's order.
    QString infoText() const;
    QByteArray file(const QString &name) const;
    bool hasFile(const QString &name) const;
    QStringList fileNames() const;
    /// The protocol version in the MDAP-VERSION header, major * 10 + minor.
    int mdapVersion() const;

    /// The device's own address, given to IP_MAIN.
    void setAddress(const QHostAddress &address, int prefixLength);

    /// Whether a search of this version gets an answer now.
    bool answersSearch(int version) const;
    QByteArray searchReply(const CSimRequest &request, const QHostAddress &peer, quint16 port);
    /// Answers one request addressed to this device (TO-ANT matched); an empty list means the
    /// device stays silent.
    QList<QByteArray> handleRequest(
        const CSimRequest &request, const QHostAddress &peer, quint16 port);

    /// The bootloader takes over (used at start with --bootloader and after "software upgrade").
    void enterBootLoader(quint8 flags);
    /// The bootloader found the image bad: it stays, and says so in its flags.
    void setBootLoaderFlags(quint8 flags);
    void startFlashing();
    /// The written image starts: silent for the boot time, then operational with its version.
    void startOperational(const QString &build, const QString &variant);

Q_SIGNALS:
    void stateChanged(CSimDevice::State state);
    /// The bootloader must run now, announcing flags.
    void bootLoaderRequested(quint8 flags);

private:
    friend class CSimDevicePrivate;
    void setState(State state);
    void stateTimeout();

    Q_DISABLE_COPY(CSimDevice)
    std::unique_ptr<CSimDevicePrivate> const d;
};

#endif // SIMDEVICE_H
