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
///     if (usb.connect()) usb.write(frame); // both wait at most 5 s for the worker
///
/// The link is closed (and disconnected() emitted) on a read error, when the peer goes away,
/// and when no frame arrives within 5 s after a write.
class CUsbController : public CObject
{
    Q_OBJECT

public:
    enum { ResultWaitMs = 5000, WatchdogMs = 5000, MaxFrameSize = 511 };

    explicit CUsbController(const CUsbLinkSettings &settings, QObject *parent = nullptr);
    /// With a link engine of the caller's (tests).
    CUsbController(std::unique_ptr<CUsbFrameLink> link, QObject *parent = nullptr);
    ~CUsbController() override;

    /// How long after a write the link waits for a frame before it closes: WatchdogMs unless
    /// a test shortens it; before start().
    void setWatchdogInterval(int ms);
    int watchdogInterval() const;

    void start();
    /// Opens the link unless it is open; true when it is.
    bool connect();
    bool isConnected() const;
    /// Hands frame to the worker; the bytes written, -1 when not connected or it failed.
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
