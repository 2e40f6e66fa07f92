#include "outputfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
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

COutputFile::Kind COutputFile::kindOf(const QString &path, bool followLinks)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(path);
    const int result = followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st);
    if (result != 0)
        return errno == ENOENT ? Missing : Other;
    if (S_ISREG(st.st_mode))
        return Regular;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return Stream;
    if (S_ISDIR(st.st_mode))
        return Directory;
    if (S_ISLNK(st.st_mode))
        return SymbolicLink;
    return Other;
}

QString COutputFile::linkTarget(const QString &path)
{
    // A link to a file not made yet leads to where that file will be.
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (resolved) {
        const QString target = QFile::decodeName(resolved);
        ::free(resolved);
        return target;
    }
    const QString target = QFileInfo(path).symLinkTarget();
    return kindOf(target) == Missing ? target : QString();
}

bool COutputFile::writeStream(
    const QString &path, const QByteArray &bytes, QString *error, bool followLinks)
{
    // No O_CREAT and no O_TRUNC: the device or FIFO stays as it is, only the bytes go in.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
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
    const bool existed = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    // The new content goes to a file beside the target, which then takes its place: a failure
    // on the way leaves the old file as it was.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36)
            + ".part";
        fd = ::open(
            temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = systemError(path, errno);
        return false;
    }
    int failed = writeAll(fd, bytes);
    // The old file's permissions, but never a set-ID or sticky bit: the new content is the
    // device's, and the old file may not even have been this user's.
    if (!failed && existed && ::fchmod(fd, old.st_mode & 0777) != 0)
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
