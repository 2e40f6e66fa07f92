/*
 * Builds and tears down network namespaces by running the ip program, and moves the calling thread
 * between them with setns(). Helpers that wire namespaces together chain their steps with &&, so
 * the first failing step stops the rest and leaves its text in lastError(). Namespaces and
 * background processes are recorded as they are made, and the destructor works through those
 * records. enter() and leave() share one descriptor of the starting namespace, so both belong on
 * the same thread.
 */
#include "netnslab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

namespace NeroviaTest {

namespace {

const char netnsDir[] = "/run/netns";

int openNetns(const QString &path)
{
    // O_CLOEXEC keeps the descriptor out of spawned programs, where it would hold the namespace
    // alive after its name is deleted.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

} // namespace

NetnsLab::NetnsLab()
{
    removeStaleNamespaces();
}

NetnsLab::~NetnsLab()
{
    // Comes first because a thread still inside a namespace keeps it alive even after its name is
    // deleted.
    leave();
    // Processes end before the namespaces are deleted, for the same reason. Each gets 2 s after
    // terminate() and up to 2 s more after kill().
    for (QProcess *p : std::as_const(m_processes)) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(2000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
        delete p;
    }
    m_processes.clear();
    for (const QString &ns : std::as_const(m_namespaces))
        exec({QStringLiteral("netns"), QStringLiteral("del"), ns}, nullptr, 10000);
    if (m_originalNs >= 0)
        ::close(m_originalNs);
}

QString NetnsLab::prefix() const
{
    return QStringLiteral("nvt%1").arg(QCoreApplication::applicationPid());
}

QString NetnsLab::ipProgram()
{
    static const QString path = [] {
        QString found = QStandardPaths::findExecutable(QStringLiteral("ip"));
        // PATH may lack the sbin folders. If both searches fail, the bare name is kept, so that
        // exec() fails with a start error naming it.
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(QStringLiteral("ip"),
                {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                    QStringLiteral("/bin")});
        return found.isEmpty() ? QStringLiteral("ip") : found;
    }();
    return path;
}

void NetnsLab::removeStaleNamespaces()
{
    // For nvt4711host the first group is 4711, the pid that decides whether the namespace is kept.
    // Names that do not match are left alone.
    static const QRegularExpression labName(QStringLiteral("^nvt(\\d+)([a-z][a-z0-9]*)?$"));
    const QStringList names = QDir(QString::fromLatin1(netnsDir)).entryList(QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = labName.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        // Another lab in this same program may still be using these.
        if (pid == QCoreApplication::applicationPid())
            continue;
        // A pid since taken over by an unrelated process also keeps the namespace; it goes once
        // that process has ended.
        if (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            continue;
        QProcess::execute(ipProgram(), {QStringLiteral("netns"), QStringLiteral("del"), name});
    }
}

bool NetnsLab::exec(const QStringList &args, QString *output, int timeoutMs)
{
    QProcess p;
    // Error text from ip arrives together with its normal output. The caller's output is filled
    // even on a non-zero exit code, but stays unchanged after a failed start or a timeout.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ipProgram(), args);
    if (!p.waitForStarted(5000)) {
        m_lastError = QStringLiteral("cannot start %1: %2").arg(ipProgram(), p.errorString());
        return false;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // For run() this reaches the command itself, since ip netns exec replaces its own process
        // with it.
        p.kill();
        p.waitForFinished(2000);
        m_lastError = QStringLiteral("timed out: ip %1").arg(args.join(QLatin1Char(' ')));
        return false;
    }
    const QString text = QString::fromLocal8Bit(p.readAll());
    if (output)
        *output = text;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_lastError = QStringLiteral("ip %1 failed (%2): %3")
                          .arg(args.join(QLatin1Char(' ')))
                          .arg(p.exitCode())
                          .arg(text.trimmed());
        return false;
    }
    return true;
}

QString NetnsLab::addNamespace(const QString &suffix)
{
    const QString name = prefix() + suffix;
    // A suffix starting with a digit would blur the pid: prefix nvt47 with suffix 11 would read as
    // pid 4711 in removeStaleNamespaces().
    if (!QRegularExpression(QStringLiteral("^[a-z][a-z0-9]*$")).match(suffix).hasMatch()) {
        m_lastError = QStringLiteral("namespace suffix must be [a-z][a-z0-9]*: %1").arg(suffix);
        return QString();
    }
    if (!exec({QStringLiteral("netns"), QStringLiteral("add"), name}, nullptr, 10000))
        return QString();
    // Recorded before lo is brought up, so the destructor deletes it even when that step fails and
    // the caller gets an empty name.
    m_namespaces.append(name);
    if (!ip(name,
            {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                QStringLiteral("up")}))
        return QString();
    return name;
}

bool NetnsLab::ip(const QString &ns, const QStringList &args, QString *output)
{
    return exec(QStringList {QStringLiteral("-n"), ns} + args, output, 20000);
}

bool NetnsLab::addVeth(
    const QString &nsA, const QString &ifA, const QString &nsB, const QString &ifB)
{
    // The peer is created straight in nsB, so ifB cannot clash with an interface of that name in
    // nsA. New veth ends start down, hence the two further steps.
    return ip(nsA,
               {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), ifA,
                   QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                   QStringLiteral("name"), ifB, QStringLiteral("netns"), nsB})
        && ip(nsA, {QStringLiteral("link"), QStringLiteral("set"), ifA, QStringLiteral("up")})
        && ip(nsB, {QStringLiteral("link"), QStringLiteral("set"), ifB, QStringLiteral("up")});
}

bool NetnsLab::addHostAndDevice(const QString &suffix, const QString &hostCidr,
    const QString &devCidr, QString *host, QString *dev)
{
    *host = addNamespace(QStringLiteral("host") + suffix);
    *dev = addNamespace(QStringLiteral("dev") + suffix);
    // Both namespaces have been tried by now, so host and dev are written in either case; an empty
    // name stops the wiring.
    return !host->isEmpty() && !dev->isEmpty()
        && addVeth(*host, QStringLiteral("h0"), *dev, QStringLiteral("d0"))
        && addAddress(*host, QStringLiteral("h0"), hostCidr)
        && addAddress(*dev, QStringLiteral("d0"), devCidr);
}

bool NetnsLab::addHostDeviceAndThird(
    const QString &devCidr, QString *host, QString *dev, QString *third)
{
    *host = addNamespace(QStringLiteral("host"));
    *dev = addNamespace(QStringLiteral("dev"));
    *third = addNamespace(QStringLiteral("third"));
    const QString bridge = QStringLiteral("br0");
    return !host->isEmpty() && !dev->isEmpty() && !third->isEmpty() && addBridge(*host, bridge)
        && plugIntoBridge(*host, bridge, QStringLiteral("pd"), *dev, QStringLiteral("d0"))
        && plugIntoBridge(*host, bridge, QStringLiteral("pt"), *third, QStringLiteral("t0"))
        && addAddress(*host, bridge, QStringLiteral("10.77.0.1/24"))
        && addAddress(*dev, QStringLiteral("d0"), devCidr)
        && addAddress(*third, QStringLiteral("t0"), QStringLiteral("10.77.0.250/24"));
}

bool NetnsLab::addBridge(const QString &ns, const QString &name)
{
    return ip(ns,
               {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), name,
                   QStringLiteral("type"), QStringLiteral("bridge")})
        && ip(ns, {QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")});
}

bool NetnsLab::plugIntoBridge(const QString &ns, const QString &bridge, const QString &port,
    const QString &otherNs, const QString &ifName)
{
    return addVeth(ns, port, otherNs, ifName)
        && ip(ns,
            {QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("master"),
                bridge});
}

bool NetnsLab::addAddress(
    const QString &ns, const QString &ifName, const QString &cidr, const QStringList &extra)
{
    return ip(ns,
        QStringList {
            QStringLiteral("addr"), QStringLiteral("add"), cidr, QStringLiteral("dev"), ifName}
            + extra);
}

bool NetnsLab::run(const QString &ns, const QStringList &args, QString *output, int timeoutMs)
{
    return exec(QStringList {QStringLiteral("netns"), QStringLiteral("exec"), ns} + args, output,
        timeoutMs);
}

QProcess *NetnsLab::start(const QString &ns, const QStringList &args)
{
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(ipProgram(), QStringList {QStringLiteral("netns"), QStringLiteral("exec"), ns} + args);
    // Kept even if the start fails: the result is never null, the destructor frees it, and the
    // caller must not delete it.
    m_processes.append(p);
    if (!p->waitForStarted(5000))
        m_lastError = QStringLiteral("cannot start %1: %2")
                          .arg(args.join(QLatin1Char(' ')), p->errorString());
    return p;
}

int NetnsLab::interfaceIndex(const QString &ns, const QString &ifName)
{
    QString out;
    if (!ip(ns,
            {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"),
                QStringLiteral("dev"), ifName},
            &out))
        return 0;
    // Output such as "2: d0@if3: ..." yields 2, the part before the first colon. Kernel indexes
    // start at 1, which leaves 0 free for failure.
    return out.section(QLatin1Char(':'), 0, 0).trimmed().toInt();
}

bool NetnsLab::enter(const QString &ns)
{
    // Opened only once, before the first switch: after enter(a) and enter(b), leave() goes back to
    // the start and not to a.
    if (m_originalNs < 0) {
        m_originalNs = openNetns(QStringLiteral("/proc/thread-self/ns/net"));
        if (m_originalNs < 0) {
            m_lastError = QStringLiteral("cannot open the current network namespace");
            return false;
        }
    }
    const int fd = openNetns(QString::fromLatin1(netnsDir) + QLatin1Char('/') + ns);
    if (fd < 0) {
        m_lastError = QStringLiteral("no namespace %1").arg(ns);
        return false;
    }
    // CLONE_NEWNET makes the call refuse a descriptor of any other namespace type. Once switched,
    // the thread holds the namespace itself, so fd can be closed.
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    if (!ok) {
        m_lastError = QStringLiteral("setns into %1 failed: %2").arg(ns, qt_error_string(errno));
        return false;
    }
    m_entered = ns;
    return true;
}

bool NetnsLab::enterNewNamespace(const QString &suffix)
{
    const QString ns = addNamespace(suffix);
    return !ns.isEmpty() && enter(ns);
}

bool NetnsLab::leave()
{
    // Nothing was entered, or the thread is already back, so repeated calls succeed.
    if (m_entered.isEmpty() || m_originalNs < 0)
        return true;
    if (::setns(m_originalNs, CLONE_NEWNET) != 0) {
        m_lastError = QStringLiteral("cannot return to the original namespace: %1")
                          .arg(qt_error_string(errno));
        return false;
    }
    // Cleared only on success, so the destructor tries again after a failure. The descriptor stays
    // open for a later enter().
    m_entered.clear();
    return true;
}

} // namespace NeroviaTest
