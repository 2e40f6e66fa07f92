/*
 * Reads a password from a file descriptor or from the controlling terminal, using poll() so that
 * waiting can be interrupted. readFile collects raw bytes up to the first newline or MaxLength and
 * leaves the decoding to its caller, while prompt decodes the typed line itself. Both ask
 * CInterruptWatcher whether to give up and return Cancelled if so.
 */
#include "passwordsource.h"

#include "coredumpguard.h"
#include "interruptwatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString readError(const QString &file, const QString &reason)
{
    return QCoreApplication::translate("CPasswordSource", "cannot read %1: %2").arg(file, reason);
}

} // namespace

CPasswordSource::Result CPasswordSource::readFile(
    const QString &file, QByteArray *content, QString *error)
{
    // Opened without blocking: a FIFO nobody writes to would otherwise hold open() for ever,
    // deaf to Ctrl+C.
    const int fd
        = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = readError(file, QString::fromLocal8Bit(std::strerror(errno)));
        return Failed;
    }
    struct stat st = {};
    ::fstat(fd, &st);
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        *error = readError(file, QString::fromLocal8Bit(std::strerror(EISDIR)));
        return Failed;
    }
    // For these a read of 0 bytes need not be the end, whereas for a regular file it is.
    const bool stream = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
    const QDeadlineTimer deadline(StreamWaitMs);
    Result result = Found;
    bool woken = false;
    char buffer[512];
    // Stops at the first newline, so a writer that keeps its end of a FIFO open does not hold up
    // the result.
    while (content->size() < MaxLength && !content->contains('\n')) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content->append(buffer, int(n));
            continue;
        }
        // EAGAIN means that a writer is there but has sent nothing yet; it leads to the wait
        // below, not to an error.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            *error = readError(file, QString::fromLocal8Bit(std::strerror(errno)));
            result = Failed;
            break;
        }
        // A FIFO reads as ended until its first writer comes.
        if (n == 0 && (!stream || woken))
            break;
        // Reached on a pass that brought no data, including the one after a signal has cut poll()
        // short.
        if (CInterruptWatcher::interruptRequested()) {
            result = Cancelled;
            break;
        }
        if (deadline.hasExpired()) {
            *error = readError(file,
                QCoreApplication::translate("CPasswordSource", "nothing arrived within %1 s")
                    .arg(StreamWaitMs / 1000));
            result = Failed;
            break;
        }
        // poll() returns above 0 for data and also for a hang-up, so once woken is set a read of 0
        // bytes is taken as the real end. The floor of 1 ms keeps the timeout positive when the
        // deadline passes just before this call.
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) > 0)
            woken = true;
    }
    ::memset(buffer, 0, sizeof buffer);
    ::close(fd);
    // The last read can overshoot: 4000 bytes held plus 512 more make 4512, cut back to 4096.
    content->truncate(MaxLength);
    return result;
}

CPasswordSource::Result CPasswordSource::prompt(
    const QString &question, QString *password, QString *error)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return NotGiven;
    // Told before the first key is read, since the password builds up in line from then on.
    CCoreDumpGuard::passwordHeld();
    termios saved = {};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return NotGiven;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // With ECHO off, ECHONL still echoes the Enter key, so later output starts on a new line.
    quiet.c_lflag |= ECHONL;
    const QByteArray text = question.toLocal8Bit();
    ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    (void)written;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);

    QByteArray line;
    Result result = Found;
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        // poll() is never restarted after a signal handler: Ctrl+C ends the wait here.
        const int n = ::poll(&p, 1, -1);
        // A signal that is no request to stop just resumes the wait; what was typed so far stays
        // in line.
        if (n < 0 && errno == EINTR) {
            if (CInterruptWatcher::interruptRequested()) {
                result = Cancelled;
                break;
            }
            continue;
        }
        char c = 0;
        const ssize_t r = n > 0 ? ::read(fd, &c, 1) : -1;
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || c == '\n' || c == '\r')
            break;
        // Counted in bytes, not characters: the 4097th byte makes the prompt fail instead of
        // cutting the password short.
        if (line.size() >= 4096) {
            result = Failed;
            *error = QCoreApplication::translate("CPasswordSource", "the password is too long");
            break;
        }
        line.append(c);
    }
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    // No Enter was echoed in this case, so the line of the question is ended here.
    if (result == Cancelled) {
        written = ::write(fd, "\n", 1);
        (void)written;
    }
    ::close(fd);
    if (result == Found)
        *password = QString::fromLocal8Bit(line);
    line.fill('\0');
    return result;
}
