#ifndef SOCKETHELPER_H
#define SOCKETHELPER_H

#include <QByteArray>
#include <QList>
#include <QString>

/// The way to what needs a privilege: nerovia-socket-helper, a small program that alone holds
/// the network capabilities and that only members of the group "nerovia" may start. The
/// socket engines ask it when the system refuses them a privileged port, and use the
/// descriptor it passes back as their own; the ICMP probe asks it to probe an address where
/// the system admits no ICMP socket (it answers free or busy, and keeps its raw socket).
///
///     const CSocketHelper::Result r = CSocketHelper::openUdp(67, ifindex);
///     if (r.status == CSocketHelper::Opened)
///         ... r.fd is a bound, non-blocking UDP socket tied to the interface
///     else
///         qWarning() << CSocketHelper::remedy(r);
///
/// Each call starts the helper once, blocks until it answered (a few milliseconds, at most
/// ReplyTimeoutMs) and waits for its exit. The helper is looked for in the build tree for a
/// program run from there, else beside the installed program (libexec); NEROVIA_SOCKET_HELPER
/// names another one, for tests, in processes that hold no privilege themselves.
class CSocketHelper
{
public:
    enum Status {
        /// The helper passed the descriptor in fd.
        Opened = 0,
        /// No helper program where it is looked for.
        Missing = 1,
        /// The system did not let this user start it: the user is not in the group.
        NotAllowed = 2,
        /// The helper refused the request.
        Refused = 3,
        /// The helper tried and the system said no (error); EACCES/EPERM: it lacks its
        /// capabilities.
        Failed = 4,
        /// It did not answer, or answered what we do not understand.
        NoAnswer = 5,
        /// It did what was asked and answered in words (answer), without a descriptor.
        Answered = 6
    };

    struct Result
    {
        Status status = NoAnswer;
        int fd = -1;
        /// errno of the failure, as the helper or the system reported it.
        int error = 0;
        QString detail;
        QString program;
        /// The words of an Answered result ("free", "busy 10.0.0.7 3").
        QByteArray answer;
    };

    /// A request on its way: the helper runs, its answer is read when the channel is readable.
    struct Call
    {
        int channel = -1;
        qint64 pid = 0;
        QString program;
        QList<QByteArray> messages;
        /// Started through pkexec (CPortAccess::HelperPolkit).
        bool throughPkexec = false;
    };

    static constexpr int ReplyTimeoutMs = 5000;

    /// A UDP socket on 0.0.0.0:port tied to the interface (ports 67 and 69 only).
    static Result openUdp(quint16 port, int ifindex);
    static Result openUdp(quint16 port, const QByteArray &interfaceName);
    /// The request of one echo probe of target (an IPv4 value in host order) on the network of
    /// the interface, waiting timeoutMs for the answer.
    static QByteArray probeRequest(quint32 target, const QByteArray &interfaceName, int timeoutMs);
    /// Sends the messages as they are, all before the helper starts, and reads one answer.
    static Result exchange(const QList<QByteArray> &messages);
    /// Starts the helper with the messages and returns at once: status Answered with
    /// call->channel to wait on, or the failure to start it. finishCall() reads the answer
    /// once the channel is readable, abandonCall() gives up; each ends the call.
    static Result startCall(const QList<QByteArray> &messages, Call *call);
    static bool isAnswerReady(const Call &call);
    static Result finishCall(Call *call);
    static void abandonCall(Call *call);
    /// For a helper that goes on after its first answer (a held temporary address): reads one
    /// message, waiting up to timeoutMs; NoAnswer with an empty detail when none is there yet,
    /// with a detail when the helper ended.
    static Result readMessage(Call *call, int timeoutMs);
    static bool sendMessage(const Call &call, const QByteArray &message);
    /// Closes the pair, which tells the helper to finish, and waits for its exit.
    static void closeCall(Call *call);

    /// The helper program this process would start.
    static QString program();
    /// pkexec, which starts the helper where the desktop's authorization allows it.
    static QString pkexecProgram();
    static QString groupName();
    /// What the user does about a failed result, naming the group or the helper's path.
    static QString remedy(const Result &result);
    /// The most recent failed result of this process (status Opened when none failed).
    static Result lastFailure();
    /// Whether the failure is one of privilege (not one of a port held by somebody else).
    static bool isPrivilegeFailure(const Result &result);
    /// Forgets the last failure, so that a check sees only the failures of its own attempts.
    static void forgetLastFailure();
    /// remedy() of lastFailure() when that is one of privilege, else empty.
    static QString privilegeRemedy();

private:
    static void remember(const Result &result);
    static QString userName();
};

#endif // SOCKETHELPER_H
