/*
 * Carries SIGINT and SIGTERM from the signal handler into the event loop: the handler writes the
 * signal's number into a pipe, and a notifier at the other end reads it and emits interrupted().
 * The pipe and the counter belong to the process and outlive the watcher.
 */
#include "interruptwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only touch these: a self-pipe wakes the event loop.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_count = 0;
volatile std::sig_atomic_t g_lastSignal = 0;

extern "C" void onSignal(int signalNumber)
{
    g_lastSignal = signalNumber;
    // Both signals share the count, so SIGTERM followed by Ctrl+C ends here too. The status 130 is
    // 128 plus SIGINT's 2, and _exit(), unlike exit(), may be called in a handler.
    if (++g_count >= 2)
        ::_exit(130);
    const char byte = char(signalNumber);
    const ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
}

} // namespace

class CInterruptWatcherPrivate
{
public:
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction oldInt = {};
    struct sigaction oldTerm = {};
};

CInterruptWatcher::CInterruptWatcher(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CInterruptWatcherPrivate>())
{
    // Non-blocking, so that the handler cannot hang on a full pipe and the read loop below ends on
    // an empty one.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    d->notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this]() {
        unsigned char bytes[16];
        int last = 0;
        ssize_t n = 0;
        while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
            last = bytes[n - 1];
        if (last)
            Q_EMIT interrupted(last);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART a terminal prompt's wait returns EINTR and can give up at once.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, &d->oldInt);
    ::sigaction(SIGTERM, &action, &d->oldTerm);
}

CInterruptWatcher::~CInterruptWatcher()
{
    ::sigaction(SIGINT, &d->oldInt, nullptr);
    ::sigaction(SIGTERM, &d->oldTerm, nullptr);
}

bool CInterruptWatcher::interruptRequested()
{
    // The count is not reset, so the answer stays true after the first signal.
    return g_count > 0;
}
