#include "ownerfolder.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

int closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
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

bool removeInside(int fd)
{
    const int listing = ::dup(fd);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    bool ok = true;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st = {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, name, folderFlags);
            if (sub < 0 || !removeInside(sub))
                ok = false;
            if (sub >= 0)
                ::close(sub);
            if (::unlinkat(fd, name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(fd, name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

COwnerFolder::~COwnerFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

COwnerFolder::COwnerFolder(COwnerFolder &&other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
    , m_error(std::move(other.m_error))
    , m_exists(other.m_exists)
{
    other.m_fd = -1;
}

COwnerFolder &COwnerFolder::operator=(COwnerFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
        m_exists = other.m_exists;
    }
    return *this;
}

bool COwnerFolder::fail(const QString &what, int error)
{
    m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

bool COwnerFolder::open(const QString &path)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_path = path;
    m_exists = false;
    m_fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0 || fail(path, errno);
}

bool COwnerFolder::openPrivate(const COwnerFolder &parent, const QString &name, bool create)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_exists = false;
    m_path = parent.path() + QLatin1Char('/') + name;
    if (!parent.isOpen() || !isSingleName(name))
        return fail(m_path, EINVAL);
    const QByteArray entry = encoded(name);
    if (create && ::mkdirat(parent.m_fd, entry.constData(), 0700) != 0 && errno != EEXIST)
        return fail(m_path, errno);
    const int fd = ::openat(parent.m_fd, entry.constData(), folderFlags);
    if (fd < 0) {
        const int error = errno;
        struct stat link = {};
        if (::fstatat(parent.m_fd, entry.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(link.st_mode)) {
            m_error
                = QStringLiteral("%1 is a symbolic link, not a folder of this user").arg(m_path);
            return false;
        }
        return fail(m_path, error);
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return closeKeepingErrno(fd), fail(m_path, errno);
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        m_error = QStringLiteral("%1 belongs to another user").arg(m_path);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)
        return closeKeepingErrno(fd), fail(m_path, errno);
    m_fd = fd;
    return true;
}

bool COwnerFolder::makeNew(const COwnerFolder &parent, const QString &name)
{
    m_path = parent.path() + QLatin1Char('/') + name;
    if (!parent.isOpen() || !isSingleName(name))
        return fail(m_path, EINVAL);
    if (::mkdirat(parent.m_fd, encoded(name).constData(), 0700) != 0) {
        const int error = errno;
        fail(m_path, error);
        m_exists = error == EEXIST;
        return false;
    }
    return openPrivate(parent, name, false);
}

bool COwnerFolder::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_path + QLatin1Char('/') + name;
    if (m_fd < 0 || !isSingleName(name))
        return fail(path, EINVAL);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary
            = ".nv" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        fd = ::openat(m_fd, temporary.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(path, errno);
    int failed = ::fchmod(fd, 0600) == 0 ? writeAll(fd, bytes) : errno;
    if (!failed && ::fsync(fd) != 0)
        failed = errno;
    if (::close(fd) != 0 && !failed)
        failed = errno;
    if (!failed && ::renameat(m_fd, temporary.constData(), m_fd, encoded(name).constData()) != 0)
        failed = errno;
    if (failed) {
        ::unlinkat(m_fd, temporary.constData(), 0);
        return fail(path, failed);
    }
    return true;
}

bool COwnerFolder::readFile(const QString &name, qint64 maxBytes, QByteArray *bytes)
{
    const QString path = m_path + QLatin1Char('/') + name;
    bytes->clear();
    if (m_fd < 0 || !isSingleName(name))
        return fail(path, EINVAL);
    // Without O_NONBLOCK a FIFO would wait here for a writer that never comes.
    const int fd = ::openat(
        m_fd, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) {
            m_error = QStringLiteral("%1 is a symbolic link, not a file").arg(path);
            return false;
        }
        return fail(path, errno);
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return closeKeepingErrno(fd), fail(path, errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        m_error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        m_error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return false;
    }
    bytes->resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return closeKeepingErrno(fd), bytes->clear(), fail(path, errno);
        if (n == 0)
            break;
        done += n;
    }
    bytes->resize(done);
    ::close(fd);
    return true;
}

COwnerFolder::Kind COwnerFolder::kindOf(const QString &name) const
{
    struct stat st = {};
    if (m_fd < 0 || !isSingleName(name)
        || ::fstatat(m_fd, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Missing : Other;
    if (S_ISREG(st.st_mode))
        return Regular;
    return S_ISDIR(st.st_mode) ? Folder : Other;
}

qint64 COwnerFolder::fileSize(const QString &name) const
{
    struct stat st = {};
    if (m_fd < 0 || !isSingleName(name)
        || ::fstatat(m_fd, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

QStringList COwnerFolder::subFolders() const
{
    QStringList names;
    const int listing = m_fd < 0 ? -1 : ::dup(m_fd);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        struct stat st = {};
        if (::fstatat(m_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool COwnerFolder::removeTree(const QString &name)
{
    const QString path = m_path + QLatin1Char('/') + name;
    if (m_fd < 0 || !isSingleName(name))
        return fail(path, EINVAL);
    const QByteArray entry = encoded(name);
    const int fd = ::openat(m_fd, entry.constData(), folderFlags);
    if (fd < 0)
        return fail(path, errno);
    const bool inside = removeInside(fd);
    ::close(fd);
    if (::unlinkat(m_fd, entry.constData(), AT_REMOVEDIR) != 0)
        return fail(path, errno);
    return inside || fail(path, EIO);
}
