#include "application.h"

#include "application_p.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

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
    instanceLock = std::make_unique<QLockFile>(instanceName + QLatin1String(".lock"));
    instanceLock->setStaleLockTime(0);
    if (!instanceLock->tryLock(0)) {
        instanceLock.reset();
        return false;
    }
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
    if (instanceLock) {
        instanceLock->unlock();
        instanceLock.reset();
    }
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
