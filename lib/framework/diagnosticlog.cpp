#include "diagnosticlog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

namespace CDiagnosticLog {

namespace {

struct LogState
{
    QMutex mutex;
    QFile file;
    QString fileName;
    int level = 0;
    // Warnings and errors of every run, for the user who looks for what went wrong.
    QFile warnings;
    qint64 warningLimit = 256 * 1024;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    // Messages above this severity are written to the files only, not passed on to standard
    // error.
    int consoleLevel = 3;
};

constexpr int WarningSeverity = 2;

LogState &state()
{
    // Built on first use, so messages logged before main() find it ready.
    static LogState s;
    return s;
}

// A smaller number is more severe, and a message is logged when its number is at most the level:
// level 2 lets warnings (2) through but not info (3).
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

// Keeps the file below its limit: the full file becomes the ".1" copy, replacing the last one.
void rotateWarnings(LogState &s)
{
    if (s.warnings.size() < s.warningLimit)
        return;
    const QString path = s.warnings.fileName();
    s.warnings.close();
    QFile::remove(path + QLatin1String(".1"));
    QFile::rename(path, path + QLatin1String(".1"));
    s.warnings.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogState &s = state();
    {
        QMutexLocker locker(&s.mutex);
        const int severity = severityOf(type);
        const bool full = s.file.isOpen() && severity <= s.level;
        const bool warning = s.warnings.isOpen() && severity <= WarningSeverity;
        if (full || warning) {
            const QByteArray line
                = QStringLiteral("%1 [%2] %3: %4\n")
                      .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                          QLatin1String(context.category ? context.category : "default"),
                          QLatin1String(typeName(type)), oneLine(redact(message)))
                      .toUtf8();
            if (full) {
                s.file.write(line);
                s.file.flush();
            }
            if (warning) {
                s.warnings.write(line);
                s.warnings.flush();
                rotateWarnings(s);
            }
        }
    }
    if (s.previous && severityOf(type) <= s.consoleLevel)
        s.previous(type, context, oneLine(redact(message)));
}

void installHandler(LogState &s)
{
    // A second installation would store this handler as its own predecessor and make it call
    // itself.
    if (!s.installed) {
        s.previous = qInstallMessageHandler(handler);
        s.installed = true;
    }
}

void uninstallHandler(LogState &s)
{
    if (s.installed && !s.file.isOpen() && !s.warnings.isOpen()) {
        qInstallMessageHandler(s.previous);
        s.previous = nullptr;
        s.installed = false;
    }
}

// The user's own folder for what the program keeps about its runs: nobody else reads it.
QString stateDir()
{
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QLatin1String("/.local/state");
    return stateHome + QLatin1String("/nerovia-upgrade-wizard");
}

bool openPrivate(QFile &file, const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(
            dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    file.setFileName(path);
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, own))
        return false;
    // A file an older version left readable to others is closed to them now.
    file.setPermissions(own);
    return true;
}

void openFile(LogState &s)
{
    s.file.close();
    if (s.fileName.isEmpty() || s.level <= 0)
        return;
    if (!openPrivate(s.file, QDir(stateDir()).filePath(QFileInfo(s.fileName).fileName())))
        return;
    installHandler(s);
}

QString defaultWarningLogPath()
{
    return stateDir() + QLatin1String("/nerovia-upgrade-wizard.log");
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
    s.warnings.close();
    uninstallHandler(s);
}

bool openWarningLog(const QString &path)
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.warnings.close();
    const QString file = path.isEmpty() ? defaultWarningLogPath() : path;
    // The log is the user's own: nobody else reads what went wrong on their computer.
    if (!openPrivate(s.warnings, file))
        return false;
    installHandler(s);
    rotateWarnings(s);
    return true;
}

QString warningLogPath()
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    return s.warnings.isOpen() ? s.warnings.fileName() : QString();
}

void setConsoleLevel(int level)
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.consoleLevel = level;
}

void setWarningLogLimit(qint64 bytes)
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.warningLimit = bytes;
}

void closeWarningLog()
{
    LogState &s = state();
    QMutexLocker locker(&s.mutex);
    s.warnings.close();
    uninstallHandler(s);
}

QString redact(const QString &text)
{
    // A protocol header runs to the end of its line; a password in free text to the next blank.
    static const QRegularExpression header(
        QStringLiteral("(USER-PWD\\s*:)[^\\r\\n]*"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression assignment(
        QStringLiteral("\\b((?:password|passwd)\\s*[:=]\\s*)\\S*"),
        QRegularExpression::CaseInsensitiveOption);
    // "Password: abc next" becomes "Password: *** next", while "USER-PWD: abc next" becomes
    // "USER-PWD:***".
    QString result = text;
    result.replace(header, QStringLiteral("\\1***"));
    result.replace(assignment, QStringLiteral("\\1***"));
    return result;
}

QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            line += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            line += QLatin1String("\\r");
        else if (c != QLatin1Char('\t')
            && (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                || c.category() == QChar::Separator_Line
                || c.category() == QChar::Separator_Paragraph))
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

} // namespace CDiagnosticLog
