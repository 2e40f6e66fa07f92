#ifndef DEVICELOOKUP_H
#define DEVICELOOKUP_H

#include <QObject>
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
class CDeviceLookup : public QObject
{
    Q_OBJECT

public:
    enum Mode { AnyMode = 0, OperationalOnly = 1, BootLoaderOnly = 2 };

    explicit CDeviceLookup(QObject *parent = nullptr);
    ~CDeviceLookup() override;

    /// BootLoaderOnly and AnyMode listen for bootloaders too, which needs the BOOTP port.
    void start(const QString &antId, int timeoutMs, Mode mode);
    void stop();

    std::unique_ptr<CNeroviaDev> takeDevice();
    /// After notFound(): the device answered, but in the other mode (takeDevice() has it).
    bool otherMode() const { return m_otherMode; }
    /// The bootloader search could not start (the BOOTP port); its reason.
    QString bootLoaderSearchError() const { return m_bootLoaderError; }

Q_SIGNALS:
    void found();
    void notFound();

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

protected:
    void timerEvent(QTimerEvent *event) override;
};

#endif // DEVICELOOKUP_H
