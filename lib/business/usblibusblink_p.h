#ifndef USBLIBUSBLINK_P_H
#define USBLIBUSBLINK_P_H

#include "usbframelink_p.h"
#include "usblinksettings.h"

#include <QByteArrayList>

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

/// The frame link to a real USB device through libusb-1.0: the first device whose vendor and
/// product match the configured ones, its configured interface claimed (a kernel driver
/// bound to it is detached while we hold it), frames read from the bulk IN endpoint (one
/// transfer of at most 511 bytes is one frame) and written one frame per bulk OUT transfer.
class CUsbLibusbLink : public CUsbFrameLink
{
public:
    explicit CUsbLibusbLink(const CUsbLinkSettings &settings);
    ~CUsbLibusbLink() override;

    bool open(QString *why) override;
    void close() override;
    bool isOpen() const override;
    ReadResult read(QByteArray *frame, int maxSize, int timeoutMs) override;
    qint64 write(const QByteArray &frame, int timeoutMs) override;
    void wake() override;
    QString description() const override;

private:
    static void readDone(libusb_transfer *transfer);
    static void writeDone(libusb_transfer *transfer);
    bool submitRead();
    void waitFor(const int *done, int timeoutMs);

    CUsbLinkSettings m_settings;
    libusb_context *m_context = nullptr;
    libusb_device_handle *m_handle = nullptr;
    libusb_transfer *m_readTransfer = nullptr;
    unsigned char m_readBuffer[511] = {};
    bool m_readPending = false;
    bool m_failed = false;
    QByteArrayList m_frames;
    QString m_opened;
};

#endif // USBLIBUSBLINK_P_H
