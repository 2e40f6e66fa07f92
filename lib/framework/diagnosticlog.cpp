#include "diagnosticlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

namespace CDiagnosticLog {

namespace {

struct LogState
{
    QMutex mutex;
    QFile file;
    QString fileName;
    int level = 0;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

LogState &state()
{
    static LogState s;
    return s;
}

int severityOf(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg:
    case QtCriticalMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtInfoMsg:
    case QtDebugMsg:
        return 3;
    }
    return 3;
}

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "debug";
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogState &s = state();
    {
        QMutexLocker locker(&s.mutex);
        if (s.file.isOpen() && severityOf(type) <= s.level) {
            const QString line
                = QStringLiteral("%1 [%2] %3: %4\n")
                      .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                          QLatin1String(context.category ? context.category : "default"),
                          QLatin1String(typeName(type)), redact(message));
            s.file.write(line.toUtf8());
            s.file.flush();
        }
    }
    if (s.previous)
        s.previous(type, context, redact(message));
}

void openFile(LogState &s)
{
    s.file.close();
    if (s.fileName.isEmpty() || s.level <= 0)
        return;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    s.file.setFileName(QDir(dir).filePath(s.fileName));
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    if (!s.installed) {
        s.previous = qInstallMessageHandler(handler);
        s.installed = true;
    }
}

} // namespace

void setFileName(const QString &fileName)
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.fileName = fileName;
    openFile(s);
}

void setLevel(int level)
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.level = level;
    openFile(s);
}

int level()
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    return s.level;
}

QString filePath()
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    return s.file.isOpen() ? s.file.fileName() : QString();
}

void close()
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.file.close();
    if (s.installed) {
        qInstallMessageHandler(s.previous);
        s.previous = nullptr;
        s.installed = false;
    }
}

QString redact(const QString &text)
{
    // A protocol header runs to the end of its line; a password in free text to the next blank.
    static const QRegularExpression header(
        QStringLiteral("(USER-PWD\\s*:)[^\\r\\n]*"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression assignment(
        QStringLiteral("\\b((?:password|passwd)\\s*[:=]\\s*)\\S*"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(header, QStringLiteral("\\1***"));
    result.replace(assignment, QStringLiteral("\\1***"));
    return result;
}

} // namespace CDiagnosticLog
