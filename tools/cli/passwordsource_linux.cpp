#include "passwordsource.h"

#include "interruptwatcher.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

CPasswordSource::Result CPasswordSource::prompt(
    const QString &question, QString *password, QString *error)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return NotGiven;
    termios saved = {};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return NotGiven;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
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
        if (line.size() >= 4096) {
            result = Failed;
            *error = QCoreApplication::translate("CPasswordSource", "the password is too long");
            break;
        }
        line.append(c);
    }
    ::tcsetattr(fd, TCSAFLUSH, &saved);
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
