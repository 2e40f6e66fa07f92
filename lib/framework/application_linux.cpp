#include "application.h"

#include "application_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView activateCommand = "activate\n";

QString runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// Lock and socket are named after the title, made safe as a file name, and after the user, so
// that two users on one machine each run their own instance.
QString instanceBaseName(const QString &title)
{
    QString name = title;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    name.replace(unsafe, QStringLiteral("_"));
    return runtimeDir() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(getuid());
}

// The kernel holds the lock for the open file and drops it when the process ends, however it
// ends: a lock left behind by a crash is free again, whatever the file holds. Nothing is
// synced to the disk, and the file stays: removing it could let a start that opened it just
// before hold a lock on a file that no longer has a name. False when another process holds
// it; *fd is the open lock file, or -1 when there is none to hold.
bool lockInstanceFile(const QString &fileName, int *fd)
{
    *fd = -1;
    const QByteArray path = QFile::encodeName(fileName);
    const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        // Without a lock file there is no telling: this start runs on its own.
        qWarning("single instance: cannot open %s: %s", path.constData(), std::strerror(errno));
        return true;
    }
    int locked = -1;
    do {
        locked = ::flock(file, LOCK_EX | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        if (!heldElsewhere)
            qWarning("single instance: cannot lock %s: %s", path.constData(), std::strerror(errno));
        ::close(file);
        return !heldElsewhere;
    }
    // Who holds it, for a person who looks; nothing reads it.
    const QByteArray pid = QByteArray::number(qint64(getpid())) + '\n';
    if (::ftruncate(file, 0) != 0 || ::write(file, pid.constData(), size_t(pid.size())) < 0)
        qWarning("single instance: cannot write %s: %s", path.constData(), std::strerror(errno));
    *fd = file;
    return true;
}

} // namespace

QString CApplicationPrivate::findResourceDir(const QString &exeDir, const QString &appName)
{
    const QDir dir(exeDir);
    if (dir.exists(QStringLiteral("Resources")))
        return QFileInfo(dir.filePath(QStringLiteral("Resources"))).absoluteFilePath();
    // An installed program lives in <prefix>/bin and keeps its data in <prefix>/share.
    const QString shared = dir.filePath(QStringLiteral("../share/") + appName);
    if (QFileInfo(exeDir).fileName() == QLatin1String("bin") && QFileInfo(shared).isDir())
        return QFileInfo(shared).canonicalFilePath();
    return QFileInfo(exeDir).absoluteFilePath();
}

bool CApplicationPrivate::acquireInstance(const QString &name)
{
    releaseInstance();
    instanceName = instanceBaseName(name);
    if (!lockInstanceFile(instanceName + QLatin1String(".lock"), &instanceLock))
        return false;
    activationServer = new QLocalServer(q);
    activationServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socketName = instanceName + QLatin1String(".socket");
    QLocalServer::removeServer(socketName);
    if (!activationServer->listen(socketName))
        qWarning("single instance: cannot listen on %s", qPrintable(socketName));
    QObject::connect(activationServer, &QLocalServer::newConnection, q, [this] {
        while (QLocalSocket *socket = activationServer->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, q, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == activateCommand.toByteArray())
                        bringTargetToFront();
                }
            });
        }
    });
    return true;
}

void CApplicationPrivate::releaseInstance()
{
    if (activationServer) {
        activationServer->close();
        delete activationServer;
        activationServer = nullptr;
    }
    if (instanceLock >= 0)
        ::close(instanceLock);
    instanceLock = -1;
}

bool CApplicationPrivate::signalRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(instanceName + QLatin1String(".socket"));
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(activateCommand.data(), activateCommand.size());
    const bool written = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return written;
}
