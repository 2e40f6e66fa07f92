#ifndef USBFRAMESOCKET_P_H
#define USBFRAMESOCKET_P_H

#include "usbframelink_p.h"

#include <QStringList>

/// The frame link over a SOCK_SEQPACKET Unix socket: one packet is one frame. The path is
/// used as it stands when a socket is there, else the path followed by each digit 0 to 9 is
/// tried in order and the first that accepts is used.
class CUsbFrameSocket : public CUsbFrameLink
{
public:
    explicit CUsbFrameSocket(const QString &path);
    ~CUsbFrameSocket() override;

    bool open(QString *why) override;
    void close() override;
    bool isOpen() const override;
    ReadResult read(QByteArray *frame, int maxSize, int timeoutMs) override;
    qint64 write(const QByteArray &frame, int timeoutMs) override;
    void wake() override;
    QString description() const override;

    /// The paths open() tries, in order.
    static QStringList candidatePaths(const QString &path);

private:
    QString m_path;
    QString m_openedPath;
    int m_fd = -1;
    int m_wakeFd = -1; // eventfd
};

#endif // USBFRAMESOCKET_P_H
