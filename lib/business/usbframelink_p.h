#ifndef USBFRAMELINK_P_H
#define USBFRAMELINK_P_H

#include <QByteArray>
#include <QString>

#include <memory>

class CUsbLinkSettings;

/// The engine under CUsbController: something that carries whole Ethernet frames to and from
/// one device. Every call but wake() is made on the controller's worker thread only; wake()
/// may be called from any thread and makes a read() in progress return Idle at once. No call
/// blocks longer than its time-out: a device that stops reading never holds the worker.
class CUsbFrameLink
{
public:
    enum ReadResult { Frame, Idle, Failed };

    virtual ~CUsbFrameLink() = default;

    /// Finds and opens the device; false with *why set when there is none or it cannot be used.
    virtual bool open(QString *why) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    /// Waits at most timeoutMs for one frame of at most maxSize bytes. Failed means the link
    /// is gone (device removed, peer closed, I/O error).
    virtual ReadResult read(QByteArray *frame, int maxSize, int timeoutMs) = 0;
    /// Writes one frame, waiting at most timeoutMs for the link to take it: the bytes written,
    /// 0 when the link did not take it in time (the device does not read; wake() ends the wait
    /// early as well), -1 on failure (the link is gone).
    virtual qint64 write(const QByteArray &frame, int timeoutMs) = 0;
    /// Makes a read() or write() in progress return at once; any thread.
    virtual void wake() = 0;
    /// What the link is, for the log: the socket path or the USB identifiers.
    virtual QString description() const = 0;

    /// The engine the settings ask for: the frame socket when a path is set, else libusb.
    static std::unique_ptr<CUsbFrameLink> create(const CUsbLinkSettings &settings);
};

#endif // USBFRAMELINK_P_H
