#ifndef USBCONTROLLER_H
#define USBCONTROLLER_H

#include "object.h"

#include <QByteArray>
#include <QString>

#include <memory>

class CUsbControllerPrivate;
class CUsbFrameLink;
class CUsbLinkSettings;

/// The USB modem link: Ethernet frames to and from a device attached by USB. A worker thread
/// owns the link's blocking reads and writes; frames, connection and disconnection reach the
/// thread that made the controller through readyRead(), connected() and disconnected().
///
///     CUsbController usb(settings);
///     usb.start();                         // the worker thread
///     if (usb.connect()) usb.write(frame); // connect() waits at most 5 s for the worker
///
/// write() hands the frame to the worker and returns at once: a device that stops reading
/// never holds the calling thread. The link is closed (and disconnected() emitted) on a read
/// or write error, when the peer goes away, when no frame arrives within 5 s after a write,
/// and when the device takes no frame for 5 s (the watchdog interval).
class CUsbController : public CObject
{
    Q_OBJECT

public:
    enum {
        ResultWaitMs = 5000,
        WatchdogMs = 5000,
        MaxFrameSize = 511,
        // How long one write may wait for the device before the worker looks at its other
        // work, and how many frames may wait to be written.
        WriteSliceMs = 100,
        MaxQueuedFrames = 256
    };

    explicit CUsbController(const CUsbLinkSettings &settings, QObject *parent = nullptr);
    /// With a link engine of the caller's (tests).
    CUsbController(std::unique_ptr<CUsbFrameLink> link, QObject *parent = nullptr);
    ~CUsbController() override;

    /// How long after a write the link waits for a frame, and how long a frame waits for the
    /// device to take it, before the link closes: WatchdogMs unless a test shortens it.
    void setWatchdogInterval(int ms);
    int watchdogInterval() const;

    void start();
    /// Opens the link unless it is open; true when it is.
    bool connect();
    bool isConnected() const;
    /// Hands frame to the worker to write; its size, or -1 when the link is not connected or
    /// MaxQueuedFrames wait already (the frame is dropped). Never waits for the device.
    int write(const QByteArray &frame);
    /// Closes the link; disconnected() follows when it was open.
    void disconnectLink();
    const QByteArray &data() const;
    /// Why the last connect() failed, for the log.
    QString lastError() const;
    QString linkDescription() const;

Q_SIGNALS:
    void readyRead();
    void connected();
    void disconnected();

private:
    friend class CUsbControllerPrivate;
    Q_DISABLE_COPY(CUsbController)
    std::unique_ptr<CUsbControllerPrivate> const d;
};

#endif // USBCONTROLLER_H
