#ifndef USBTESTPEER_H
#define USBTESTPEER_H

// The device's end of a frame socket, for tests: a SOCK_SEQPACKET listener at a path that
// accepts the host's connection and sends and receives whole frames.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class UsbTestPeer
{
public:
    explicit UsbTestPeer(const QString &path)
        : m_path(path)
    { }
    ~UsbTestPeer() { stop(); }

    bool listen()
    {
        const QByteArray name = QFile::encodeName(m_path);
        sockaddr_un sa {};
        sa.sun_family = AF_UNIX;
        memcpy(sa.sun_path, name.constData(), size_t(qMin<qsizetype>(name.size(), 100)));
        ::unlink(name.constData());
        m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        return m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0
            && ::listen(m_listen, 4) == 0;
    }
    /// Waits at most ms for the host to connect.
    bool accept(int ms)
    {
        pollfd p {m_listen, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        closeConnection();
        m_fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_fd >= 0;
    }
    bool send(const QByteArray &frame)
    {
        return m_fd >= 0
            && ::send(m_fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT)
            == frame.size();
    }
    /// The next frame within ms, empty when none came.
    QByteArray receive(int ms)
    {
        pollfd p {m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&p, 1, ms) != 1)
            return QByteArray();
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return got > 0 ? QByteArray(buffer, int(got)) : QByteArray();
    }
    /// The accepted connection's descriptor, -1 without one.
    int connection() const { return m_fd; }
    void closeConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    void stop()
    {
        closeConnection();
        if (m_listen >= 0) {
            ::close(m_listen);
            ::unlink(QFile::encodeName(m_path).constData());
        }
        m_listen = -1;
    }

private:
    QString m_path;
    int m_listen = -1;
    int m_fd = -1;
};

// Shuts the peer's connection down after ms unless stop() comes first: a host that would wait
// for a device that never reads is let go, and its test fails instead of hanging.
class UsbTestPeerRescue
{
public:
    UsbTestPeerRescue(UsbTestPeer &peer, int ms)
        : m_thread([this, &peer, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; }))
                ::shutdown(peer.connection(), SHUT_RDWR);
        })
    { }
    ~UsbTestPeerRescue() { stop(); }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop = false;
    std::thread m_thread;
};

#endif // USBTESTPEER_H
