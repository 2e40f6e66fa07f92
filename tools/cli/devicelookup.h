#ifndef DEVICELOOKUP_H
#define DEVICELOOKUP_H

#include "ipaddress.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class CNeroviaDev;
class CNeroviaDevFinder;

/// Looks for one device by its identifier with the device finder, for a bounded time.
///
/// start() only starts the search; exactly one of found() or notFound() follows, after
/// which the finder is stopped (its ports closed) and takeDevice() hands over an
/// independent copy of the device. A device answering in the other mode than the one
/// asked for ends the search at once: notFound() with otherMode() set, and takeDevice()
/// hands over the device as it answered.
///
/// An operational device is looked for with the bootloaders heard as well when this
/// process may open the BOOTP port itself, so that a device in its bootloader is told at
/// once; the socket helper is not asked for that, and a failure is no failure of the search.
///
/// For the commands that upgrade or recover, setGiveTemporaryAddresses() gives a port without
/// an IPv4 address a temporary one while the search runs (CNeroviaDevFinder): the device found
/// there keeps it.
class CDeviceLookup : public QObject
{
    Q_OBJECT

public:
    enum Mode { AnyMode = 0, OperationalOnly = 1, BootLoaderOnly = 2 };

    explicit CDeviceLookup(QObject *parent = nullptr);
    ~CDeviceLookup() override;

    /// Before start().
    void setGiveTemporaryAddresses(bool on) { m_giveAddresses = on; }
    /// BootLoaderOnly and AnyMode listen for bootloaders too, which needs the BOOTP port.
    void start(const QString &antId, int timeoutMs, Mode mode);
    void stop();

    std::unique_ptr<CNeroviaDev> takeDevice();
    /// After notFound(): the device answered, but in the other mode (takeDevice() has it).
    bool otherMode() const { return m_otherMode; }
    /// The bootloader search could not start (the BOOTP port); its reason.
    QString bootLoaderSearchError() const { return m_bootLoaderError; }
    /// After notFound(): the ports without an IPv4 address that the search saw, each with
    /// why it got no temporary one (empty where none was asked for).
    QList<QPair<QString, QString>> portsWithoutAddress() const { return m_portsWithoutAddress; }

Q_SIGNALS:
    void found();
    void notFound();
    void temporaryAddressGiven(const QString &port, const CIpAddress &address);

private:
    void slotDeviceFound(const CNeroviaDev &device);
    void end(bool found);

    std::unique_ptr<CNeroviaDevFinder> m_finder;
    std::unique_ptr<CNeroviaDev> m_device;
    QString m_antId;
    Mode m_mode = AnyMode;
    int m_timer = 0;
    bool m_otherMode = false;
    bool m_running = false;
    QString m_bootLoaderError;
    QList<QPair<QString, QString>> m_portsWithoutAddress;
    bool m_giveAddresses = false;

protected:
    void timerEvent(QTimerEvent *event) override;
};

#endif // DEVICELOOKUP_H
