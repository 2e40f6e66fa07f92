#include "usbframesocket_p.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool isSocket(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The device's end of the link is trusted with the image and answers as the device: only
// this user (or root, who could take the link anyway) may offer it. Another local user's
// socket at the path, planted in a shared folder, is not used.
bool isTrustedUser(uid_t uid)
{
    return uid == ::geteuid() || uid == 0;
}

const int ConnectTimeoutMs = 1000;

// A listener whose queue is full refuses at once (EAGAIN); one that is slow gets a second.
bool connectWithin(int fd, const sockaddr_un &sa, int timeoutMs)
{
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd p {fd, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) != 1) {
        errno = ETIMEDOUT;
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        errno = error;
        return false;
    }
    return true;
}

QString ownerRefusal(const QString &path, uid_t uid)
{
    return QStringLiteral("%1 belongs to user %2, neither this user nor root: not used")
        .arg(path)
        .arg(uid);
}

} // namespace

// If the eventfd cannot be made, the link still works, but wake() does nothing and a read() runs
// to its timeout.
CUsbFrameSocket::CUsbFrameSocket(const QString &path)
    : m_path(path)
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{ }

CUsbFrameSocket::~CUsbFrameSocket()
{
    close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

QStringList CUsbFrameSocket::candidatePaths(const QString &path)
{
    if (isSocket(path))
        return {path};
    QStringList paths;
    for (char digit = '0'; digit <= '9'; ++digit)
        paths.append(path + QLatin1Char(digit));
    return paths;
}

bool CUsbFrameSocket::open(QString *why)
{
    if (m_fd >= 0)
        return true;
    QString lastError = QStringLiteral("no socket at %1 or %1[0-9]").arg(m_path);
    for (const QString &candidate : candidatePaths(m_path)) {
        const QByteArray name = QFile::encodeName(candidate);
        sockaddr_un sa {};
        sa.sun_family = AF_UNIX;
        if (name.size() >= qsizetype(sizeof sa.sun_path)) {
            lastError = QStringLiteral("path too long: %1").arg(candidate);
            continue;
        }
        struct stat st;
        if (::lstat(name.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        if (!isTrustedUser(st.st_uid)) {
            lastError = ownerRefusal(candidate, st.st_uid);
            continue;
        }
        memcpy(sa.sun_path, name.constData(), size_t(name.size()));
        // Non-blocking: a listener that never accepts must not hold the worker (every read
        // and write waits in poll() with a bound).
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            lastError = QString::fromLocal8Bit(strerror(errno));
            break;
        }
        if (connectWithin(fd, sa, ConnectTimeoutMs)) {
            // The listener itself counts, not the file: in a shared folder the file may have
            // been swapped between the look and the connection.
            ucred peer {};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
                || !isTrustedUser(peer.uid)) {
                lastError = ownerRefusal(candidate, peer.uid);
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_openedPath = candidate;
            return true;
        }
        lastError
            = QStringLiteral("%1: %2").arg(candidate, QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
    }
    if (why)
        *why = lastError;
    return false;
}

void CUsbFrameSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_openedPath.clear();
}

bool CUsbFrameSocket::isOpen() const
{
    return m_fd >= 0;
}

CUsbFrameLink::ReadResult CUsbFrameSocket::read(QByteArray *frame, int maxSize, int timeoutMs)
{
    if (m_fd < 0)
        return Failed;
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, timeoutMs);
    // A signal ends the wait early without saying anything about the link.
    if (n < 0)
        return errno == EINTR ? Idle : Failed;
    // Reading resets the counter, so several wakes count as one; left unread, it would make each
    // later poll return at once. Without an eventfd, revents keeps its initial 0.
    if (fds[1].revents & POLLIN) {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &count, sizeof count);
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        return Idle;
    // One buffer larger than any frame, so that an oversized packet is seen as such.
    char buffer[2048];
    // MSG_TRUNC returns the packet's real length even if it did not fit: a 3000-byte packet gives
    // 3000 and is dropped by the maxSize check.
    const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR ? Idle : Failed;
    if (got == 0) // the peer closed the link, or sent an empty packet
        return (fds[0].revents & POLLHUP) ? Failed : Idle;
    if (got > maxSize)
        return Idle; // longer than the link can carry: dropped
    *frame = QByteArray(buffer, int(got));
    return Frame;
}

qint64 CUsbFrameSocket::write(const QByteArray &frame, int timeoutMs)
{
    if (m_fd < 0)
        return -1;
    // Never a blocking send(): a peer that stops reading would hold the worker for ever.
    pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
    const int n = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, qMax(0, timeoutMs));
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    if (fds[1].revents & POLLIN) {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t r = ::read(m_wakeFd, &count, sizeof count);
    }
    if (fds[0].revents & (POLLERR | POLLHUP))
        return -1;
    if (!(fds[0].revents & POLLOUT))
        return 0;
    const ssize_t sent
        = ::send(m_fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    return qint64(sent);
}

void CUsbFrameSocket::wake()
{
    if (m_wakeFd < 0)
        return;
    const quint64 one = 1;
    // The count stays until read() drains it, so a wake that comes just before the poll is not
    // lost.
    [[maybe_unused]] const ssize_t r = ::write(m_wakeFd, &one, sizeof one);
}

QString CUsbFrameSocket::description() const
{
    return QStringLiteral("frame socket %1").arg(m_path);
}
