#include "simsocket.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sys/socket.h>

bool CSimSocket::bindToDevice(QUdpSocket &socket, const QString &interfaceName, QString *error)
{
    const QByteArray name = interfaceName.toLocal8Bit();
    // IFNAMSIZ counts the terminating zero, so a name must be shorter than it. An empty name has
    // to be refused because the kernel would take it as a request to remove the binding.
    if (name.isEmpty() || name.size() >= IFNAMSIZ) {
        *error = QStringLiteral("bad interface name");
        return false;
    }
    if (::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_BINDTODEVICE, name.constData(),
            socklen_t(name.size() + 1))
        != 0) {
        *error = QStringLiteral("cannot bind to device %1: %2")
                     .arg(interfaceName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool CSimSocket::setBroadcast(QUdpSocket &socket, QString *error)
{
    const int on = 1;
    // Without this option Linux refuses to send to a broadcast address.
    if (::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on)
        != 0) {
        *error = QStringLiteral("cannot allow broadcast: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

namespace {

QString ipProgram()
{
    QString path = QStandardPaths::findExecutable(QStringLiteral("ip"));
    // The search path of an ordinary user often lacks the sbin directories, so they are tried
    // next. The bare name is the last resort, and a failed start then shows up in runIp().
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path.isEmpty() ? QStringLiteral("ip") : path;
}

bool runIp(const QStringList &args, QString *output)
{
    QProcess p;
    // Puts error messages into the same output, which addAddress() hands on as its error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ipProgram(), args);
    // Also false when the program could not be started. After a timeout, the kill and the short
    // wait let the child end before p is destroyed.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        *output = QStringLiteral("ip did not finish");
        return false;
    }
    *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool CSimSocket::addAddress(
    const QString &interfaceName, const QHostAddress &address, int prefix, QString *error)
{
    // Only a well-formed IPv4 address reaches the command line, as one argument.
    if (address.protocol() != QAbstractSocket::IPv4Protocol || prefix < 1 || prefix > 32) {
        *error = QStringLiteral("not an IPv4 host address");
        return false;
    }
    QString out;
    if (!runIp({QStringLiteral("addr"), QStringLiteral("add"),
                   QStringLiteral("%1/%2").arg(address.toString()).arg(prefix),
                   QStringLiteral("dev"), interfaceName},
            &out)) {
        *error = out;
        return false;
    }
    return true;
}

bool CSimSocket::forgetNeighbours(const QString &interfaceName)
{
    QString out;
    return runIp(
        {QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"), interfaceName},
        &out);
}

bool CSimSocket::removeAddress(
    const QString &interfaceName, const QHostAddress &address, int prefix)
{
    QString out;
    // The output is dropped, so the caller learns only whether ip succeeded.
    return runIp({QStringLiteral("addr"), QStringLiteral("del"),
                     QStringLiteral("%1/%2").arg(address.toString()).arg(prefix),
                     QStringLiteral("dev"), interfaceName},
        &out);
}
