/*
 * Gets a password without asking the user: a named file or standard input goes first, the
 * environment variable second. Bytes from a file or standard input are cut to their first line,
 * and CCoreDumpGuard is told before the decoded password is handed to the caller.
 */
#include "passwordsource.h"

#include "coredumpguard.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString CPasswordSource::firstLine(const QByteArray &content)
{
    QByteArray line = content;
    const int end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    // Checked after the cut at the newline, so that "abc\r\n" gives "abc".
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

CPasswordSource::Result CPasswordSource::fromFileOrEnvironment(
    const QString &file, QString *password, QString *error, QString *warning)
{
    if (!file.isEmpty()) {
        QByteArray content;
        const Result read = file == QLatin1String("-") ? readStandardInput(&content, error)
                                                       : readFile(file, &content, error);
        // A named file that cannot be read ends the search; the environment is not tried in its
        // place.
        if (read != Found)
            return read;
        // Mode 0644 sets the warning and 0600 does not; the password is used either way.
        const QFileInfo info(file);
        if (file != QLatin1String("-") && warning && info.isFile()
            && (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
            *warning = QCoreApplication::translate(
                "CPasswordSource", "the password file %1 is readable by other users (chmod 600 it)")
                           .arg(file);
        CCoreDumpGuard::passwordHeld();
        *password = firstLine(content);
        content.fill('\0');
        return Found;
    }
    // A variable that is set but empty counts as Found, with an empty password.
    if (qEnvironmentVariableIsSet(EnvironmentVariable)) {
        CCoreDumpGuard::passwordHeld();
        *password = qEnvironmentVariable(EnvironmentVariable);
        return Found;
    }
    return NotGiven;
}

CPasswordSource::Result CPasswordSource::readStandardInput(QByteArray *content, QString *error)
{
    QFile f;
    if (!f.open(stdin, QIODevice::ReadOnly)) {
        *error = QCoreApplication::translate("CPasswordSource", "cannot read %1: %2")
                     .arg(QStringLiteral("-"), f.errorString());
        return Failed;
    }
    // A password is one line; more than that is no password file.
    *content = f.read(MaxLength);
    return Found;
}
