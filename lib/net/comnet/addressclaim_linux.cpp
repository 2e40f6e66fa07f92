#include "addressclaim.h"

#include "comnetlog_p.h"

#include <QFile>
#include <QHostAddress>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The network namespace the calling thread works in: the same address in two namespaces (two
// benches, or two tests side by side) is two addresses.
quint64 networkNamespace()
{
    struct stat st = {};
    if (::stat("/proc/thread-self/ns/net", &st) != 0 && ::stat("/proc/self/ns/net", &st) != 0)
        return 0;
    return quint64(st.st_ino);
}

bool isUsersAlone(const QByteArray &dir)
{
    struct stat st = {};
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}

// The user's own directory for the record: in the runtime directory ($XDG_RUNTIME_DIR, else the
// system's /run/user/UID, so that a console run from a cron job finds the desktop's record),
// else in /tmp; in each case made and checked as nobody's but the user's, so that another local
// user can neither read, take nor block the addresses.
QString makeRecordDirectory()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/')) {
        runtime = QByteArray("/run/user/") + QByteArray::number(::geteuid());
        if (!isUsersAlone(runtime))
            runtime.clear();
    }
    const QByteArray dir = !runtime.isEmpty()
        ? runtime + "/nerovia-addresses"
        : QByteArray("/tmp/nerovia-addresses-") + QByteArray::number(::geteuid());
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    if (!isUsersAlone(dir))
        return QString();
    return QFile::decodeName(dir);
}

QString recordDirectory()
{
    static const QString dir = makeRecordDirectory();
    return dir;
}

} // namespace

QString CAddressClaim::recordPath(quint32 address)
{
    const QString dir = recordDirectory();
    if (dir.isEmpty())
        return QString();
    return QStringLiteral("%1/net%2-%3")
        .arg(dir)
        .arg(networkNamespace())
        .arg(QHostAddress(address).toString());
}

namespace {

// Opens and locks the record at path: the lock goes with the process, whichever way it ends.
// -1 with errno EWOULDBLOCK when another process holds it, or another errno.
int lockRecord(const QByteArray &path)
{
    // A holder that ends removes the file while it still holds it; whoever opened that file
    // meanwhile finds its lock on a removed file and tries again with a new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd
            = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

} // namespace

CAddressClaim::CAddressClaim(quint32 address)
    : m_address(address)
{
    const QString path = recordPath(address);
    m_path = QFile::encodeName(path);
    if (!path.isEmpty()) {
        m_fd = lockRecord(m_path);
        if (m_fd >= 0) {
            m_held = true;
            return;
        }
        if (errno == EWOULDBLOCK)
            return;
    }
    static bool warned = false;
    if (!warned) {
        if (path.isEmpty())
            qCWarning(lcAddressClaim) << "no record of the addresses given for other processes: "
                                         "no directory of the user's own";
        else
            qCWarning(lcAddressClaim)
                << "no record of the addresses given for other processes:" << path
                << ::strerror(errno);
        warned = true;
    }
    // The record is for the other processes: this one still keeps the address in its own.
    m_held = true;
}

CAddressClaim::~CAddressClaim()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so that nobody locks the file on its way out.
    ::unlink(m_path.constData());
    ::close(m_fd);
}

bool CAddressClaim::isHeld() const
{
    return m_held;
}

quint32 CAddressClaim::address() const
{
    return m_address;
}
