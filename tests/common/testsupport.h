#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QTimer>

namespace NeroviaTest {

/// True where tests that need root (network namespaces, privileged ports) must run: in CI.
bool privilegedTestsRequired();
bool isRoot();

/// Like QTest::qWaitFor(), but sleeps inside the event loop instead of beside it: a datagram
/// or a process's output is handled as it arrives, not up to 10 ms later, so an exchange of
/// hundreds of datagrams (a TFTP transfer, a reply in many pieces) runs at the pace of the
/// peers rather than of the waiting. A tick wakes the loop every 10 ms for predicates that no
/// event announces (a file another process writes).
template<typename Predicate>
[[nodiscard]] bool waitFor(Predicate predicate, int timeoutMs)
{
    if (predicate())
        return true;
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    QTimer tick;
    tick.start(10);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (predicate())
            return true;
    }
    return predicate();
}

/// While it lives, the calling thread has neither CAP_NET_BIND_SERVICE nor CAP_NET_RAW in its
/// effective set (root keeps them permitted and gets them back), as a normal user has neither.
/// Capabilities belong to a thread: sockets opened on other threads keep them.
class WithoutNetworkCapabilities
{
public:
    WithoutNetworkCapabilities();
    ~WithoutNetworkCapabilities();
    bool isOk() const { return m_ok; }

private:
    quint32 m_saved[2] = {};
    bool m_ok = false;

    WithoutNetworkCapabilities(const WithoutNetworkCapabilities &) = delete;
    WithoutNetworkCapabilities &operator=(const WithoutNetworkCapabilities &) = delete;
};

/// The path of dnsmasq, empty where it is not installed.
QString dnsmasqProgram();
/// Waits up to timeoutMs for a UDP socket on port in the network namespace ns (the calling
/// thread's own when ns is empty).
bool waitForUdpPort(const QString &ns, quint16 port, int timeoutMs = 10000);

} // namespace NeroviaTest

/// Skips a test that needs root, or fails it where such tests must run.
#define NEROVIA_REQUIRE_ROOT()                                                                     \
    do {                                                                                           \
        if (!NeroviaTest::isRoot()) {                                                              \
            if (NeroviaTest::privilegedTestsRequired())                                            \
                QFAIL("this test needs root, and CI must run it");                                 \
            QSKIP("this test needs root (network namespaces)");                                    \
        }                                                                                          \
    } while (false)

#endif // TESTSUPPORT_H
