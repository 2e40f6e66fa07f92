/*
 * Carries Ethernet frames between the simulated device and one host over a Unix packet socket,
 * driven by the event loop through two socket notifiers. The listening socket's notifier calls
 * acceptPending(), which sets up the connection and a second notifier; that one calls
 * readPending(), which emits a signal for each packet read. A connection ends through
 * closeConnection(), whether the host leaves, a new host arrives or the owner asks for it.
 * listen() has to succeed before a host can connect; the capture file is optional.
 */
#include "simusblink.h"

#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class CSimUsbLinkPrivate
{
public:
    QString path;
    int listenFd = -1;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QFile> capture;
};

namespace {

void putLe32(QByteArray &a, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        a.append(char((v >> (8 * i)) & 0xff));
}

} // namespace

CSimUsbLink::CSimUsbLink(const QString &path, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CSimUsbLinkPrivate>())
{
    d->path = path;
}

CSimUsbLink::~CSimUsbLink()
{
    blockSignals(true); // the bootloader may be gone already
    closeConnection();
    d->listenNotifier.reset();
    if (d->listenFd >= 0) {
        ::close(d->listenFd);
        ::unlink(QFile::encodeName(d->path).constData());
    }
}

bool CSimUsbLink::listen(QString *error)
{
    const QByteArray name = QFile::encodeName(d->path);
    sockaddr_un sa {};
    sa.sun_family = AF_UNIX;
    // One byte of sun_path is kept for the terminating zero, which the zero initialisation of sa
    // supplies.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof sa.sun_path)) {
        *error = QStringLiteral("bad socket path %1").arg(d->path);
        return false;
    }
    memcpy(sa.sun_path, name.constData(), size_t(name.size()));
    struct stat st;
    // lstat() does not follow a symbolic link, so a link at the path is refused like an ordinary
    // file and not removed.
    if (::lstat(name.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is no socket").arg(d->path);
            return false;
        }
        ::unlink(name.constData());
    }
    d->listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0
        || ::listen(d->listenFd, 4) != 0) {
        *error = QStringLiteral("cannot listen at %1: %2")
                     .arg(d->path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    d->listenNotifier = std::make_unique<QSocketNotifier>(d->listenFd, QSocketNotifier::Read);
    connect(
        d->listenNotifier.get(), &QSocketNotifier::activated, this, &CSimUsbLink::acceptPending);
    return true;
}

bool CSimUsbLink::setCaptureFile(const QString &fileName, QString *error)
{
    d->capture = std::make_unique<QFile>(fileName);
    if (!d->capture->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(fileName);
        d->capture.reset();
        return false;
    }
    QByteArray header;
    putLe32(header, 0xa1b2c3d4u);
    header.append(char(2)).append(char(0)).append(char(4)).append(char(0)); // version 2.4
    putLe32(header, 0);
    putLe32(header, 0);
    putLe32(header, 65535);
    putLe32(header, 1); // Ethernet
    d->capture->write(header);
    d->capture->flush();
    return true;
}

void CSimUsbLink::capture(const QByteArray &frame)
{
    if (!d->capture)
        return;
    // The clock gives milliseconds: 1234567 ms becomes 1234 s and 567000 us in the record.
    const qint64 us = QDateTime::currentMSecsSinceEpoch() * 1000;
    QByteArray record;
    putLe32(record, quint32(us / 1000000));
    putLe32(record, quint32(us % 1000000));
    // The pcap format wants the stored length and then the original one; they are equal because
    // frames are recorded whole.
    putLe32(record, quint32(frame.size()));
    putLe32(record, quint32(frame.size()));
    record.append(frame);
    d->capture->write(record);
    d->capture->flush();
}

void CSimUsbLink::acceptPending()
{
    const int fd = ::accept4(d->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    // The old host is dropped only after a successful accept. Its disconnected signal comes before
    // the new connected one, so a load in progress ends before the next request goes out.
    closeConnection();
    d->fd = fd;
    d->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &CSimUsbLink::readPending);
    emit connected();
}

void CSimUsbLink::readPending()
{
    // A batch per wake-up, so that a flood cannot starve the rest of the loop for long.
    for (int i = 0; i < 64 && d->fd >= 0; ++i) {
        char buffer[4096];
        const ssize_t got = ::recv(d->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0) {
            closeConnection();
            return;
        }
        const QByteArray frame(buffer, int(got));
        capture(frame);
        // A receiver may close the connection during this call, which is why the loop tests fd
        // again before reading on.
        emit frameReceived(frame);
    }
}

bool CSimUsbLink::isConnected() const
{
    return d->fd >= 0;
}

bool CSimUsbLink::send(const QByteArray &frame)
{
    if (d->fd < 0)
        return false;
    // Recorded before the attempt, so the capture also shows frames that the socket then refuses.
    capture(frame);
    return ::send(d->fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) == frame.size();
}

void CSimUsbLink::closeConnection()
{
    if (d->fd < 0)
        return;
    d->notifier.reset();
    ::close(d->fd);
    // Cleared before the signal, so that slots see isConnected() as false and a nested call
    // returns at once.
    d->fd = -1;
    emit disconnected();
}
