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

// The user's own directory for the record: in $XDG_RUNTIME_DIR, or without one (a console run
// under sudo, a cron job) beside it in /tmp; in either case made and checked as nobody's but the
// user's, so that another local user can neither read, take nor block the addresses.
QString makeRecordDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray dir = runtime.startsWith('/')
        ? runtime + "/nerovia-addresses"
        : QByteArray("/tmp/nerovia-addresses-") + QByteArray::number(::geteuid());
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st = {};
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0) {
        errno = EPERM;
        return QString();
    }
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

CAddressClaim::CAddressClaim(quint32 address)
    : m_address(address)
{
    const QString path = recordPath(address);
    if (!path.isEmpty()) {
        // The file stays when the claim ends: removing it could let two processes lock two
        // files of the same name, one of them already unlinked.
        m_fd = ::open(QFile::encodeName(path).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    }
    if (m_fd < 0) {
        static bool warned = false;
        if (!warned) {
            if (path.isEmpty())
                qCWarning(lcAddressClaim) << "no record of the addresses given for other "
                                             "processes: no directory of the user's own";
            else
                qCWarning(lcAddressClaim) << "no record of the addresses given for other "
                                             "processes:"
                                          << path << ::strerror(errno);
            warned = true;
        }
        m_held = true;
        return;
    }
    // The lock goes with the process, whichever way it ends.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

CAddressClaim::~CAddressClaim()
{
    if (m_fd >= 0)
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
