/*
 * Hands SIGTERM and SIGINT from the signal handler to the event loop through a socket pair: the
 * handler writes a byte to one end, and a notifier watching the other turns it into
 * quitRequested().
 */
#include "quitsignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe calls here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[0], &c, 1);
}

} // namespace

class CQuitSignalPrivate
{
public:
    std::unique_ptr<QSocketNotifier> notifier;
};

CQuitSignal::CQuitSignal(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CQuitSignalPrivate>())
{
    // The pair is made once and reused by later objects. If that fails, the handlers stay
    // uninstalled and signals keep their previous effect.
    if (pipeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0)
        return;
    d->notifier = std::make_unique<QSocketNotifier>(pipeFds[1], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        char c;
        // Left unread, the byte would make the notifier fire again and again.
        [[maybe_unused]] const ssize_t n = ::read(pipeFds[1], &c, 1);
        Q_EMIT quitRequested();
    });
    // Installed last, when the notifier is ready to act on the byte.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

CQuitSignal::~CQuitSignal()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}
