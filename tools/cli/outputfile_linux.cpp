#include "outputfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString &path, int error)
{
    return QCoreApplication::translate("COutputFile", "cannot write %1: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Every byte or errno: write() may take less than asked for.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        left -= n;
    }
    return 0;
}

} // namespace

COutputFile::Kind COutputFile::kindOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? Missing : Other;
    if (S_ISREG(st.st_mode))
        return Regular;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return Stream;
    if (S_ISDIR(st.st_mode))
        return Directory;
    return Other;
}

bool COutputFile::writeStream(const QString &path, const QByteArray &bytes, QString *error)
{
    // No O_CREAT and no O_TRUNC: the device or FIFO stays as it is, only the bytes go in.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = systemError(path, errno);
        return false;
    }
    const int failed = writeAll(fd, bytes);
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (failed || closed) {
        *error = systemError(path, failed ? failed : closed);
        return false;
    }
    return true;
}

bool COutputFile::replace(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat old = {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    // The new content goes to a file beside the target, which then takes its place: a failure
    // on the way leaves the old file as it was.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36)
            + ".part";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = systemError(path, errno);
        return false;
    }
    int failed = writeAll(fd, bytes);
    if (!failed && existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        failed = errno;
    if (!failed && ::fsync(fd) != 0)
        failed = errno;
    if (::close(fd) != 0 && !failed)
        failed = errno;
    if (!failed && ::rename(temporary.constData(), target.constData()) != 0)
        failed = errno;
    if (failed) {
        ::unlink(temporary.constData());
        *error = systemError(path, failed);
        return false;
    }
    return true;
}
