/*
 * Finds out which way, if any, this process can get the privileged ports and raw probes. It tries
 * its own effective capabilities first, then a helper file it may execute, then the same helper
 * through pkexec when polkit agrees. look() makes one pass and stops at the first answer, leaving
 * either a route or a short reason in m_missing. query() keeps that answer in a process-wide cache
 * under a mutex, and remedy() turns the reason into advice through CSocketHelper::remedy().
 */
#include "portaccess.h"

#include "sockethelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QXmlStreamReader>

#include <cerrno>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CPortAccess", text);
}

// The cast comes before the shift, so capability numbers of 32 and above stay valid; shifting a
// plain int that far would overflow. CAP_NET_BIND_SERVICE, number 10, gives 0x400.
constexpr quint64 bit(int cap)
{
    return quint64(1) << cap;
}

// Both bits are required, so callers compare the masked value with the whole mask instead of
// testing for non-zero. CAP_NET_ADMIN is left out because it decides only m_leases, not the route.
constexpr quint64 PortsAndProbes = bit(CAP_NET_BIND_SERVICE) | bit(CAP_NET_RAW);

quint64 effectiveCapabilities()
{
    // Version 3 splits each 64-bit set into two 32-bit halves, so the kernel fills two data
    // elements and the array must hold both. Pid 0 means the calling thread.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // A failed call counts as holding nothing, which sends look() on to the helper.
    if (::syscall(SYS_capget, &header, data) != 0)
        return 0;
    return data[0].effective | quint64(data[1].effective) << 32;
}

// The permitted capabilities a file gives, when it makes them effective; 0 otherwise.
quint64 fileCapabilities(const QString &path)
{
    // The largest attribute layout, so the shorter revisions fit in it as well.
    vfs_ns_cap_data data = {};
    const ssize_t n = ::getxattr(
        QFile::encodeName(path).constData(), "security.capability", &data, sizeof data);
    // The casts keep the comparison signed: getxattr() gives -1 for a file without the attribute,
    // which as an unsigned value would be huge and pass the test.
    if (n < ssize_t(XATTR_CAPS_SZ_1) || !(data.magic_etc & VFS_CAP_FLAGS_EFFECTIVE))
        return 0;
    quint64 permitted = data.data[0].permitted;
    // Revision 1 carries only the lower 32 capabilities; the second element is read only when the
    // attribute is long enough to contain it.
    if (n >= ssize_t(XATTR_CAPS_SZ_2))
        permitted |= quint64(data.data[1].permitted) << 32;
    return permitted;
}

// Guards the flag below and the cached object inside query().
QMutex cacheLock;
bool cached = false;

constexpr int PkcheckTimeoutMs = 5000;

// The helper the installed policy lets pkexec start: pkexec would ask for the administrator's
// password (its own action) for any other program, so the route is only taken for this one.
QString policyHelper()
{
    QFile file(CPortAccess::polkitPolicyFile());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    bool inAction = false;
    // atEnd() also becomes true on a parse error, so a damaged policy file ends the loop and
    // yields an empty path.
    while (!xml.atEnd()) {
        xml.readNext();
        // The flag is set anew at each action element, so an annotation belonging to another
        // action in the same file is not taken.
        if (xml.isStartElement() && xml.name() == QLatin1String("action"))
            inAction = xml.attributes().value(QLatin1String("id")) == CPortAccess::polkitAction();
        else if (inAction && xml.isStartElement() && xml.name() == QLatin1String("annotate")
            && xml.attributes().value(QLatin1String("key"))
                == QLatin1String("org.freedesktop.policykit.exec.path"))
            return xml.readElementText().trimmed();
    }
    return QString();
}

// pkexec can only become root if root owns it and the setuid bit is set; the last test asks that
// ordinary users may execute it.
bool isSetuidRoot(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == 0
        && (st.st_mode & S_ISUID) && (st.st_mode & S_IXOTH);
}

// This process, as polkit names a subject: pid, start time (clock ticks since boot), uid.
QString subjectProcess()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks and parentheses itself.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The split starts after ") ", so index 0 is field 3 of the line, the state, and index 19 is
    // field 22, the start time. That time tells this process from a later one with the same pid.
    if (fields.size() < 20)
        return QString();
    return QStringLiteral("%1,%2,%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QString::fromLatin1(fields.at(19)))
        .arg(::getuid());
}

// Whether polkit lets this process start the helper through pkexec now, without a password:
// pkcheck asks without letting polkit ask the user anything.
bool polkitAllows(const QString &helper)
{
    // The cheap file checks come first, so no process is started when pkexec or a matching policy
    // is absent.
    if (!isSetuidRoot(CSocketHelper::pkexecProgram()) || policyHelper() != helper)
        return false;
    const QString subject = subjectProcess();
    if (subject.isEmpty())
        return false;
    QProcess pkcheck;
    pkcheck.setProcessChannelMode(QProcess::MergedChannels);
    pkcheck.start(QStringLiteral("/usr/bin/pkcheck"),
        {QStringLiteral("--action-id"), CPortAccess::polkitAction(), QStringLiteral("--process"),
            subject});
    // Also false when pkcheck could not be started; either way the route counts as closed.
    if (!pkcheck.waitForFinished(PkcheckTimeoutMs)) {
        pkcheck.kill();
        pkcheck.waitForFinished(1000);
        return false;
    }
    // pkcheck exits with 0 only when authorized; a case that would need a password gives another
    // code and so counts as no.
    return pkcheck.exitStatus() == QProcess::NormalExit && pkcheck.exitCode() == 0;
}

} // namespace

QString CPortAccess::polkitAction()
{
    return QStringLiteral("com.nerovia.upgradewizard.socket-helper");
}

QString CPortAccess::polkitPolicyFile()
{
    return QStringLiteral("/usr/share/polkit-1/actions/%1.policy").arg(polkitAction());
}

CPortAccess CPortAccess::look()
{
    CPortAccess a;
    // Set before the first return, so helperProgram() and remedy() can name the path whatever the
    // outcome.
    a.m_program = CSocketHelper::program();
    const quint64 own = effectiveCapabilities();
    if ((own & PortsAndProbes) == PortsAndProbes) {
        a.m_route = OwnPrivilege;
        a.m_leases = own & bit(CAP_NET_ADMIN);
        return a;
    }
    const QByteArray helper = QFile::encodeName(a.m_program);
    // Existence is tested before execution to keep "missing" apart from "group", which lead to
    // different advice.
    if (::access(helper.constData(), F_OK) != 0) {
        a.m_missing = QStringLiteral("missing");
        return a;
    }
    // Started by this user at all: owner root, group nerovia, mode 0750.
    if (::access(helper.constData(), X_OK) != 0) {
        // pkexec runs it as root, which needs none of the file's capabilities.
        if (polkitAllows(a.m_program)) {
            a.m_route = HelperPolkit;
            a.m_leases = true;
        } else {
            a.m_missing = QStringLiteral("group");
        }
        return a;
    }
    const quint64 given = fileCapabilities(a.m_program);
    if ((given & PortsAndProbes) != PortsAndProbes) {
        a.m_missing = QStringLiteral("capabilities");
        return a;
    }
    a.m_route = HelperGroup;
    a.m_leases = given & bit(CAP_NET_ADMIN);
    return a;
}

CPortAccess CPortAccess::query(bool again)
{
    static CPortAccess cache;
    // Held while look() runs, so simultaneous callers wait for one result, possibly for as long as
    // pkcheck takes.
    QMutexLocker lock(&cacheLock);
    if (!cached || again) {
        cache = look();
        cached = true;
    }
    return cache;
}

QString CPortAccess::description() const
{
    switch (m_route) {
    case NoRoute:
        break;
    case OwnPrivilege:
        return tr("this program holds the privileges itself (it runs as root)");
    case HelperGroup:
        return tr("through the socket helper, as a member of the group %1")
            .arg(CSocketHelper::groupName());
    case HelperPolkit:
        return tr("through the socket helper, which the desktop's authorization (polkit) lets "
                  "this session start");
    }
    return QString();
}

QString CPortAccess::remedy() const
{
    CSocketHelper::Result r;
    r.program = m_program;
    if (m_route != NoRoute) {
        if (m_leases)
            return QString();
        // The ports are available but leases are not, as with a helper that has the bind and raw
        // capabilities without CAP_NET_ADMIN. Failed with EPERM selects the advice about setting
        // capabilities.
        r.status = CSocketHelper::Failed;
        r.error = EPERM;
        return tr("temporary addresses for ports without one: %1").arg(CSocketHelper::remedy(r));
    }
    if (m_missing == QLatin1String("missing"))
        r.status = CSocketHelper::Missing;
    else if (m_missing == QLatin1String("capabilities")) {
        r.status = CSocketHelper::Failed;
        r.error = EPERM;
    } else
        r.status = CSocketHelper::NotAllowed;
    return CSocketHelper::remedy(r);
}
