// Starting the socket helper: a SOCK_SEQPACKET pair keeps request and answer one message
// each, so that a request cannot run into the next one. The request is queued before the
// helper starts, which then finds everything the caller sent.

#include "sockethelper.h"

#include "comnetlog_p.h"
#include "portaccess.h"
#include "runningprogram.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A longer answer arrives cut off and is rejected through MSG_TRUNC.
constexpr size_t ReplyMax = 256;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A process with privileges of its own (setuid, file capabilities) does not let its
// environment choose a program to start.
bool mayTakeOverride()
{
    // AT_SECURE also covers file capabilities, which leave the ids equal; the comparisons catch
    // ids that were changed after the start.
    return ::getauxval(AT_SECURE) == 0 && ::getuid() == ::geteuid() && ::getgid() == ::getegid();
}

CSocketHelper::Result parseReply(const char *text, ssize_t len, int fd)
{
    CSocketHelper::Result r;
    const QByteArray reply(text, int(len));
    if (reply == "ok" && fd >= 0) {
        r.status = CSocketHelper::Opened;
        r.fd = fd;
        return r;
    }
    if (fd >= 0)
        ::close(fd);
    const QList<QByteArray> words = reply.split(' ');
    if (fd < 0 && !reply.isEmpty() && words.first() != "ok" && words.first() != "refused"
        && words.first() != "failed") {
        r.status = CSocketHelper::Answered;
        r.answer = reply;
        return r;
    }
    if (words.size() >= 2 && (words[0] == "refused" || words[0] == "failed")) {
        r.status = words[0] == "refused" ? CSocketHelper::Refused : CSocketHelper::Failed;
        r.error = words[1].toInt();
        r.detail = QString::fromLatin1(reply.mid(words[0].size() + words[1].size() + 2));
        if (r.status == CSocketHelper::Failed)
            r.detail += QStringLiteral(": ") + systemText(r.error);
        return r;
    }
    r.detail = QStringLiteral("unexpected answer");
    return r;
}

bool waitReadable(int channel, int timeoutMs)
{
    pollfd p = {channel, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// The answer and at most one descriptor; a descriptor without "ok" is closed.
CSocketHelper::Result readReply(int channel)
{
    CSocketHelper::Result r;
    char text[ReplyMax] = {};
    iovec iov = {text, sizeof text};
    msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = 0;
    do
        n = ::recvmsg(channel, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        r.detail = n == 0 ? QStringLiteral("it ended without answering") : systemText(errno);
        return r;
    }
    int fd = -1;
    for (cmsghdr *cm = CMSG_FIRSTHDR(&msg); cm; cm = CMSG_NXTHDR(&msg, cm)) {
        if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_RIGHTS
            && cm->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&fd, CMSG_DATA(cm), sizeof fd);
    }
    if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
        if (fd >= 0)
            ::close(fd);
        r.detail = QStringLiteral("answer too long");
        return r;
    }
    return parseReply(text, n, fd);
}

int reap(pid_t pid, bool answered)
{
    // A helper that did not answer in time is not waited for twice.
    if (!answered)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

// The helper with the channel as its standard input, in a process group of its own: Ctrl+C
// on the terminal is the program's to handle, and a helper that holds an address must outlive
// it until the program lets go. Through pkexec, the helper's path is pkexec's argument.
int spawnHelper(const QByteArray &helper, int channel, bool throughPkexec, pid_t *pid)
{
    const QByteArray pkexec = QFile::encodeName(CSocketHelper::pkexecProgram());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copy without close-on-exec: the helper's standard input is the channel.
    posix_spawn_file_actions_adddup2(&actions, channel, 0);
    // What pkexec says goes nowhere: a refusal reads as a helper that did not answer.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    char disableAgent[] = "--disable-internal-agent";
    char *direct[] = {const_cast<char *>(helper.constData()), nullptr};
    char *viaPkexec[] = {const_cast<char *>(pkexec.constData()), disableAgent, direct[0], nullptr};
    char *envp[] = {nullptr};
    const int rc = throughPkexec
        ? ::posix_spawn(pid, pkexec.constData(), &actions, &attributes, viaPkexec, envp)
        : ::posix_spawn(pid, helper.constData(), &actions, &attributes, direct, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

} // namespace

CSocketHelper::Result CSocketHelper::openUdp(quint16 port, int ifindex)
{
    char name[IF_NAMESIZE] = {};
    // Zero and negative indexes are sorted out before the cast to unsigned. The helper is not
    // started, but the result is filled in and remembered like one of its refusals.
    if (ifindex <= 0 || !::if_indextoname(unsigned(ifindex), name)) {
        Result r;
        r.status = Refused;
        r.error = ENODEV;
        r.detail = QStringLiteral("no such interface");
        r.program = program();
        remember(r);
        return r;
    }
    return openUdp(port, QByteArray(name));
}

QString CSocketHelper::userName()
{
    const passwd *entry = ::getpwuid(::getuid());
    // The fallback is shell syntax, so the command shown by remedy() still works when pasted.
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name)
                                   : QStringLiteral("$USER");
}

QString CSocketHelper::pkexecProgram()
{
    return QStringLiteral("/usr/bin/pkexec");
}

QString CSocketHelper::program()
{
    if (mayTakeOverride()) {
        const QByteArray given = qgetenv("NEROVIA_SOCKET_HELPER");
        if (!given.isEmpty())
            return QString::fromLocal8Bit(given);
    }
    const QString exe = CRunningProgram::filePath();
    // The final slash keeps a sibling directory such as build2 from matching build.
    const QString buildRoot = QStringLiteral(NEROVIA_BUILD_ROOT "/");
    if (exe.startsWith(buildRoot))
        return QStringLiteral(NEROVIA_SOCKET_HELPER_BUILT);
    // Beside the installed program, wherever the prefix was moved to; else where the build
    // would install it.
    const QString besideProgram
        = QFileInfo(exe).absolutePath() + QStringLiteral("/" NEROVIA_SOCKET_HELPER_FROM_BINDIR);
    if (QFileInfo::exists(besideProgram))
        return QFileInfo(besideProgram).absoluteFilePath();
    return QStringLiteral(NEROVIA_SOCKET_HELPER_INSTALLED);
}

CSocketHelper::Result CSocketHelper::startCall(const QList<QByteArray> &messages, Call *call)
{
    Result r;
    r.program = program();
    *call = Call();
    call->program = r.program;
    call->messages = messages;
    const QByteArray path = QFile::encodeName(r.program);
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        r.error = errno;
        r.detail = systemText(r.error);
        remember(r);
        return r;
    }
    // Queued before the helper starts, which then finds everything the caller sent.
    for (const QByteArray &m : messages)
        ::send(pair[0], m.constData(), size_t(m.size()), MSG_NOSIGNAL);

    pid_t pid = 0;
    int rc = spawnHelper(path, pair[1], false, &pid);
    // Not a member of the group: the desktop's authorization may let this session start it.
    if ((rc == EACCES || rc == EPERM)
        && CPortAccess::query().route() == CPortAccess::HelperPolkit) {
        rc = spawnHelper(path, pair[1], true, &pid);
        call->throughPkexec = rc == 0;
    }
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        r.error = rc;
        r.detail = systemText(rc);
        r.status = rc == ENOENT || rc == ENOTDIR ? Missing
            : rc == EACCES || rc == EPERM        ? NotAllowed
                                                 : NoAnswer;
        qCWarning(lcSocketHelper) << "cannot start" << r.program << ":" << r.detail;
        remember(r);
        return r;
    }
    call->channel = pair[0];
    call->pid = pid;
    r.status = Answered;
    return r;
}

bool CSocketHelper::isAnswerReady(const Call &call)
{
    return call.channel >= 0 && waitReadable(call.channel, 0);
}

CSocketHelper::Result CSocketHelper::finishCall(Call *call)
{
    const Result answer = readReply(call->channel);
    ::close(call->channel);
    const int status = reap(pid_t(call->pid), answer.status != NoAnswer);
    Result r = answer;
    r.program = call->program;
    // pkexec's own refusal: 126 (dismissed) or 127 (not authorized, or polkit not there).
    if (r.status == NoAnswer && call->throughPkexec && WIFEXITED(status)
        && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        r.status = NotAllowed;
        r.error = EACCES;
        r.detail
            = QStringLiteral("the desktop's authorization (polkit) did not let pkexec start it");
    }
    if (r.status == Opened)
        qCDebug(lcSocketHelper) << "socket from" << r.program << "for" << call->messages;
    else if (r.status == Answered)
        qCDebug(lcSocketHelper) << "answer from" << r.program << "for" << call->messages << ":"
                                << r.answer;
    else
        qCWarning(lcSocketHelper) << r.program << "did not open" << call->messages << ":"
                                  << r.detail;
    *call = Call();
    remember(r);
    return r;
}

CSocketHelper::Result CSocketHelper::readMessage(Call *call, int timeoutMs)
{
    Result r;
    r.program = call->program;
    if (call->channel < 0) {
        r.detail = QStringLiteral("it ended");
        return r;
    }
    if (!waitReadable(call->channel, timeoutMs))
        return r;
    r = readReply(call->channel);
    r.program = call->program;
    if (r.status == Answered)
        qCDebug(lcSocketHelper) << "answer from" << r.program << "for" << call->messages << ":"
                                << r.answer;
    return r;
}

bool CSocketHelper::sendMessage(const Call &call, const QByteArray &message)
{
    return call.channel >= 0
        && ::send(call.channel, message.constData(), size_t(message.size()), MSG_NOSIGNAL)
        == message.size();
}

void CSocketHelper::closeCall(Call *call)
{
    if (call->channel < 0)
        return;
    ::close(call->channel);
    // It removes what it holds and ends; one that does not is not waited for.
    const pid_t pid = pid_t(call->pid);
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (waited >= ReplyTimeoutMs) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            break;
        }
        ::usleep(10000);
    }
    *call = Call();
}

void CSocketHelper::abandonCall(Call *call)
{
    if (call->channel < 0)
        return;
    ::close(call->channel);
    reap(pid_t(call->pid), false);
    *call = Call();
}

CSocketHelper::Result CSocketHelper::exchange(const QList<QByteArray> &messages)
{
    Call call;
    const Result started = startCall(messages, &call);
    if (call.channel < 0)
        return started;
    if (!waitReadable(call.channel, ReplyTimeoutMs)) {
        abandonCall(&call);
        Result r;
        r.program = started.program;
        r.detail = QStringLiteral("no answer in time");
        qCWarning(lcSocketHelper) << r.program << "did not open" << messages << ":" << r.detail;
        remember(r);
        return r;
    }
    return finishCall(&call);
}
