/*
 * Builds the text requests for the socket helper, turns failed results into advice for the user
 * and keeps the most recent failure of the process. remember() stores failures and skips
 * successes; lastFailure() and privilegeRemedy() work on copies taken under the mutex.
 */
#include "sockethelper.h"

#include "portaccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>

#include <cerrno>

namespace {

QMutex lastFailureLock;
// Opened is given explicitly because a default Result has status NoAnswer, which would read as a
// failure before anything was tried.
CSocketHelper::Result lastFailureResult = {CSocketHelper::Opened, -1, 0, {}, {}, {}};

QString tr(const char *text)
{
    return QCoreApplication::translate("CSocketHelper", text);
}

} // namespace

CSocketHelper::Result CSocketHelper::openUdp(quint16 port, const QByteArray &interfaceName)
{
    // One list element is one message: port 67 on eth0 becomes "udp 67 eth0".
    return exchange({"udp " + QByteArray::number(port) + ' ' + interfaceName});
}

QByteArray CSocketHelper::probeRequest(
    quint32 target, const QByteArray &interfaceName, int timeoutMs)
{
    const QByteArray dotted = QByteArray::number(target >> 24) + '.'
        + QByteArray::number((target >> 16) & 0xFF) + '.' + QByteArray::number((target >> 8) & 0xFF)
        + '.' + QByteArray::number(target & 0xFF);
    return "probe " + dotted + ' ' + interfaceName + ' ' + QByteArray::number(timeoutMs);
}

QString CSocketHelper::groupName()
{
    return QStringLiteral("nerovia");
}

bool CSocketHelper::isPrivilegeFailure(const Result &result)
{
    switch (result.status) {
    case Missing:
    case NotAllowed:
    case Refused:
        return true;
    case Failed:
        // Other errors, such as EADDRINUSE for a port already held, are not cured by more rights.
        return result.error == EACCES || result.error == EPERM;
    default:
        return false;
    }
}

QString CSocketHelper::remedy(const Result &result)
{
    // The two-argument arg() replaces all placeholders in one pass, so a percent sequence inside
    // the program path is not substituted again.
    const QString setup
        = tr("as root: scripts/setup-privileges.sh PREFIX (or: chown root:%1 %2; chmod 0750 %2; "
             "setcap cap_net_bind_service,cap_net_admin,cap_net_raw+ep %2)")
              .arg(groupName(), result.program);
    switch (result.status) {
    case Opened:
        return QString();
    case Missing:
        return tr("the socket helper %1 is missing; install the program (sudo cmake --install "
                  "build sets the helper up) and join the group %2: sudo usermod -aG %2 %3 (then "
                  "log in again); or run it as root")
            .arg(result.program, groupName(), userName());
    case NotAllowed:
        return tr("only members of the group %1 may open ports 67 and 69 and send ICMP probes; "
                  "join it with: sudo usermod -aG %1 %2 (then log in again)")
                   .arg(groupName(), userName())
            + (QFile::exists(CPortAccess::polkitPolicyFile())
                    ? tr("; at the computer itself, a desktop session may start the socket "
                         "helper without the group (polkit)")
                    : QString());
    case Failed:
        // CPortAccess::remedy() reaches this branch too, with a Result it builds itself with
        // EPERM.
        if (result.error == EACCES || result.error == EPERM)
            return tr("the socket helper %1 lacks its capabilities; %2").arg(result.program, setup);
        return tr("the socket helper could not open the socket: %1").arg(result.detail);
    case Refused:
        return tr("the socket helper refused the request: %1").arg(result.detail);
    case Answered:
        return QString();
    case NoAnswer:
        break;
    }
    return tr("the socket helper %1 did not answer (%2)").arg(result.program, result.detail);
}

QString CSocketHelper::privilegeRemedy()
{
    // One copy serves both the test and the text, so a failure recorded meanwhile by another
    // thread cannot mix the two.
    const Result failure = lastFailure();
    return failure.status != Opened && isPrivilegeFailure(failure) ? remedy(failure) : QString();
}

CSocketHelper::Result CSocketHelper::lastFailure()
{
    QMutexLocker lock(&lastFailureLock);
    return lastFailureResult;
}

void CSocketHelper::forgetLastFailure()
{
    QMutexLocker lock(&lastFailureLock);
    lastFailureResult = Result();
    // Needed after the reset, since the default status NoAnswer would count as a failure.
    lastFailureResult.status = Opened;
}

void CSocketHelper::remember(const Result &result)
{
    // A success does not clear an earlier failure; only forgetLastFailure() does.
    if (result.status == Opened || result.status == Answered)
        return;
    QMutexLocker lock(&lastFailureLock);
    lastFailureResult = result;
    // The record never carries a descriptor, so readers of lastFailure() cannot use or close one
    // through it.
    lastFailureResult.fd = -1;
}
